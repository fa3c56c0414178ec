// The terminal record's unit built alone, on a real tev.db and data.db in a
// fresh terminal folder: the record kept and read back, the settings text
// written whole and owner-only, and queued for the cloud without its secrets.
#include "CiselnikyDBManager.h"
#include "DataTestEnv.h"
#include "Globals.h"
#include "SyncItem.h"
#include "TermData.h"
#include "TermRecord.h"

#include <QFile>
#include <QtTest>

#include <memory>

// Checks a TermRecord against the stores it is handed. Each test binds one to a TermData and to
// the settings, code-list and data stores, then changes the TermData and has the record write it
// out, or has the record read it back. Null pointers take the place of stores a test does without,
// which shows what an operation depends on. Results are read through a second record, from the
// settings file itself or from the sync queue.
class TestTermRecord : public QObject
{
    Q_OBJECT
private slots:
    void keptAndReadBack();
    void withoutCodeListsNothingIsKept();
    void settingsTextWholeAndOwnerOnly();
    void queuedWithoutSecrets();
};

void TestTermRecord::keptAndReadBack()
{
    DataTestEnv env;
    QVERIFY(env.isValid());
    auto codeLists = std::make_unique<CiselnikyDBManager>(CISDB_FILE, true);
    DataDBManager* store = env.db.get();
    TermData data;
    TermRecord record(data, env.settings.get(), codeLists.get(), store);
    data.tid = 4711;
    data.nazov = QStringLiteral("Vrátnica");
    data.sn = QStringLiteral("SN-1");
    QVERIFY(record.save());

    // A second manager on the same database file and a blank TermData make sure the compared
    // values come from what was stored, not from the objects that saved them.
    auto again = std::make_unique<CiselnikyDBManager>(CISDB_FILE, true);
    CiselnikyDBManager* againPtr = again.get();
    TermData read;
    TermRecord reader(read, env.settings.get(), againPtr, store);
    QVERIFY(reader.load());
    QCOMPARE(read.tid, 4711);
    QCOMPARE(read.nazov, QStringLiteral("Vrátnica"));
    QCOMPARE(read.sn, QStringLiteral("SN-1"));
}

void TestTermRecord::withoutCodeListsNothingIsKept()
{
    DataTestEnv env;
    CiselnikyDBManager* none = nullptr;
    DataDBManager* noStore = nullptr;
    TermData data;
    TermRecord record(data, env.settings.get(), none, noStore);
    // Without code lists both calls report false and leave the null pointer alone.
    QVERIFY(!record.save());
    QVERIFY(!record.load());
    record.queueIniForSync(); // no store: nothing queued, nothing breaks
}

void TestTermRecord::settingsTextWholeAndOwnerOnly()
{
    DataTestEnv env;
    CiselnikyDBManager* none = nullptr;
    DataDBManager* store = env.db.get();
    TermData data;
    TermRecord record(data, env.settings.get(), none, store);
    data.ini = QStringLiteral("[global]\nterminalName=A\n");
    record.saveIni();
    QCOMPARE(env.dir.readFile(SETTINGS_FILE), QByteArray("[global]\nterminalName=A\n"));
    // 0x7000 covers the owner bits and 0x0077 those of group and others. The user bits (0x0700)
    // stay out: they repeat the owner's rights for the user running the test and would spoil the
    // comparison.
    const QFile::Permissions ownerGroupOther(0x7000 | 0x0077);
    QCOMPARE(QFile::permissions(env.dir.filePath(SETTINGS_FILE)) & ownerGroupOther,
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(record.loadIni(false), data.ini);

    // With the file gone the result is an empty text, so loadIni(false) does not fall back on the
    // text saved before.
    QVERIFY(QFile::remove(env.dir.filePath(SETTINGS_FILE)));
    QCOMPARE(record.loadIni(false), QString());
}

void TestTermRecord::queuedWithoutSecrets()
{
    DataTestEnv env;
    CiselnikyDBManager* none = nullptr;
    DataDBManager* store = env.db.get();
    TermData data;
    TermRecord record(data, env.settings.get(), none, store);
    data.ini = QStringLiteral("[proxy]\nenabled=true\npass=geheim\n[update]\ntoken=t0k\n");
    record.queueIniForSync();

    const QList<SyncItem> items = store->loadSyncItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().field, QStringLiteral("ini"));
    QByteArray b64 = items.first().data.toByteArray();
    // The queued base64 uses '-', '_' and '@' for '+', '/' and '='. They are turned back first,
    // because fromBase64 would skip characters outside its alphabet and decode wrong bytes.
    b64.replace('-', '+').replace('_', '/').replace('@', '=');
    const QByteArray sent = QByteArray::fromBase64(b64);
    // A harmless key has to survive, otherwise an empty text would pass the check for secrets as
    // well.
    QVERIFY2(sent.contains("enabled=true"), sent);
    QVERIFY2(!sent.contains("geheim") && !sent.contains("t0k"), sent);
}

QTEST_GUILESS_MAIN(TestTermRecord)
#include "tst_termrecord.moc"
