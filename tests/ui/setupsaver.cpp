// Helper of the Save crash test: the setup screen on its own settings file,
// saving again and again with numbered values until it is killed. It prints
// the working directory once and the number of every save that returned.
#include "SetupScreenHarness.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    SetupScreenHarness h;
    if (!h.load())
        return 2;
    std::printf("DIR %s\n", qPrintable(h.dir.path()));
    std::fflush(stdout);
    const QStringList texts = {QStringLiteral("devName"),   QStringLiteral("srvHost"),   QStringLiteral("srvPort"),
                               QStringLiteral("proxyHost"), QStringLiteral("proxyPort"), QStringLiteral("proxyUser"),
                               QStringLiteral("proxyPass")};
    for (uint n = 1; n < 1000000; ++n) {
        for (const QString& name : texts) {
            QQuickItem* field = h.item(name);
            if (!field)
                return 3;
            field->setProperty("text", QString::number(n));
        }
        h.item(QStringLiteral("chkSaldo"))->setProperty("checked", n % 2 == 1);
        h.item(QStringLiteral("chkProxy"))->setProperty("checked", n % 2 == 0);
        if (!QMetaObject::invokeMethod(h.screen, "saveSettings"))
            return 4;
        std::printf("saved %u\n", n);
        std::fflush(stdout);
    }
    return 0;
}
