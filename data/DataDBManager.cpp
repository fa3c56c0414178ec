#include "DataDBManager.h"
#include "Globals.h"

quint8 dochIdWidth = 4;

DataDBManager::DataDBManager(QString fileName, bool openNow, QObject* parent)
    : SQLiteManager(std::move(fileName), openNow, parent)
    , mPrerusLog(QStringLiteral("interrupts.log"))
{
}

DataDBManager::~DataDBManager() = default;

bool DataDBManager::createDB() { return false; }
void DataDBManager::updateDB(uint) {}
ClovekData DataDBManager::nacitajCloveka(uint, bool) { return ClovekData(); }
ClovekData DataDBManager::nacitajCloveka(QString) { return ClovekData(); }
bool DataDBManager::nacitajLudi(LudiaModel*) { return false; }
bool DataDBManager::nacitajLudi(QList<ClovekData>& list) { list.clear(); return false; }
int DataDBManager::pocetAdminov() { return -1; }
bool DataDBManager::pridajCloveka(const ClovekData&) { return false; }
bool DataDBManager::upravCloveka(const ClovekData&, bool) { return false; }
bool DataDBManager::zmazCloveka(uint, bool) { return false; }
bool DataDBManager::setClovekSyn(uint, int) { return false; }
void DataDBManager::setClovekIOstatus(uint, uint) {}
uint DataDBManager::getClovekIOstatus(uint) { return 255; }
QString DataDBManager::getLudiaSyncString(bool) { return QString(); }
void DataDBManager::fillDemoData() {}
uint DataDBManager::zapisPrerusenie(uint, uint, QString, uint, uint, uint) { return 0; }
PrerusenieData DataDBManager::nacitajPoslednePrerusenie(uint) { return PrerusenieData(); }
PrerusenieData DataDBManager::nacitajPoslednePrerusenie(uint, uint) { return PrerusenieData(); }
bool DataDBManager::vymazPrerusenie(uint) { return false; }
bool DataDBManager::setPrerusSyn(uint, int) { return false; }
bool DataDBManager::setPrerusBackup(uint, int) { return false; }
void DataDBManager::nacitajPrerusenia(QList<PrerusenieData>& list, bool, bool) { list.clear(); }
void DataDBManager::nacitajNepotrebnePrerusenia(QList<uint>& ids, bool) { ids.clear(); }
FingerData DataDBManager::loadFinger(uint) { return FingerData(); }
bool DataDBManager::saveFinger(const FingerData&) { return false; }
QByteArray DataDBManager::getFingerTemplate(uint, uint) { return QByteArray(); }
bool DataDBManager::deleteFingerTemplate(uint, uint) { return false; }
bool DataDBManager::deleteFingerTemplateByUid(uint, int) { return false; }
bool DataDBManager::loadFingers(FingersList*, uint) { return false; }
bool DataDBManager::addSyncItem(QString, QVariant) { return false; }
void DataDBManager::delSyncItem(QString, uint) {}
QList<SyncItem> DataDBManager::loadSyncItems() { return {}; }
bool DataDBManager::var_set(QString, QVariant) { return false; }
QVariant DataDBManager::var_get(QString, QVariant defaultValue) { return defaultValue; }
bool DataDBManager::var_del(QString) { return false; }
int DataDBManager::countFingers() { return -1; }
