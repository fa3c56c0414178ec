# Writes the build stamp (UTC minute of the build) to OUT. Run by the build
# only when the program's code has changed, so that an unchanged tree
# relinks nothing.
string(TIMESTAMP stamp "%Y%m%d%H%M" UTC)
file(WRITE "${OUT}" "${stamp}")
