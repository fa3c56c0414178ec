// Helper of the crash test: records events in a loop and prints the id of
// every event whose recording returned, until it is killed.
#include "DataDBManager.h"
#include "Globals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DataDBManager db(DATA_DB_FILE, true);
    if (!db.isOpen())
        return 2;
    ClovekData c;
    c.dochid = 15;
    c.meno = QStringLiteral("Jan");
    db.pridajCloveka(c);
    const uint uid = db.nacitajCloveka(15, true).uid;

    for (uint i = 0; i < 1000000; ++i) {
        const uint id = db.zapisPrerusenie(1 + i % 5, 1 + i % 2, QStringLiteral("CARD"), uid, 15, 0);
        if (id == 0)
            return 3;
        std::printf("%u\n", id);
        std::fflush(stdout);
        if (i % 3 == 0)
            db.setPrerusSyn(id, 1); // other writes between the events
    }
    return 0;
}
