#ifndef HANDOVERKEYS_H
#define HANDOVERKEYS_H

// The keys of the update description: the JSON file the terminal writes into
// the temporary folder and hands to the update wizard, which reads it. Both
// programs take the names from here.
//
// {
//   "updates": [ { "sw", "from", "to", "fromId", "toId" }, ... ],
//   "options": { "auto", "service", "GUI", "delete", "check",
//                "run": { "enabled", "title", "path" } }
// }
namespace HandOverKeys {

// The document's members.
constexpr char updates[] = "updates";   // array of the packages to install, in order
constexpr char options[] = "options";   // object of the wizard's options

// One member of "updates".
constexpr char software[] = "sw";       // the software's kind, upper case ("TEV")
constexpr char from[] = "from";         // installed version text
constexpr char to[] = "to";             // version text to install
constexpr char fromId[] = "fromId";     // installed version's id (a number as text; left out when 0)
constexpr char toId[] = "toId";         // id of the version to install (a number as text; left out when 0)

// Members of "options".
constexpr char automatic[] = "auto";    // 1: no questions asked
constexpr char service[] = "service";   // 1: the service steps (stop and start) run too
constexpr char gui[] = "GUI";           // the wizard shows its window
constexpr char deleteFiles[] = "delete";
constexpr char check[] = "check";
constexpr char run[] = "run";           // object: the program started once the update is in

// Members of "options"/"run".
constexpr char runEnabled[] = "enabled"; // 1: start the program at the end
constexpr char runTitle[] = "title";     // what the wizard calls it
constexpr char runPath[] = "path";       // its file name beside the wizard

} // namespace HandOverKeys

#endif // HANDOVERKEYS_H
