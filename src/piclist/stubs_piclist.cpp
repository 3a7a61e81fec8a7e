// TEMPORARY stubs so the tree links while the picture list is written; removed when it lands.
#include "gui/myGUI.h"
#include "piclist/piclistmodel.h"
long BilderListe::indexOf(const PicEntry*) const { return -1; }
PicEntry* BilderListe::succ(const PicEntry*) const { return nullptr; }
PicEntry* BilderListe::pred(const PicEntry*) const { return nullptr; }
// Appends at the end whatever the name, so the list stays in insertion order. The list takes
// ownership; the returned pointer stays good while the container grows, because only the owning
// pointers move.
PicEntry* BilderListe::insertSorted(std::unique_ptr<PicEntry> e) { entries_.push_back(std::move(e)); return entries_.back().get(); }
// The entry stays in the list and stays owned by it, so pointers to it remain valid.
void BilderListe::remove(PicEntry*) {}
// Any two strings count as equal here: isJpegEntry then accepts every name of 8 or more bytes, and
// the date rules tick each of those.
int Stricmp(const char*, const char*) { return 0; }
PicListModel::PicListModel(BilderListe* l, QObject* p) : QAbstractTableModel(p), list_(l) {}
void PicListModel::detach() {}
void PicListModel::attach() {}
void PicListModel::ticksChanged() {}
QModelIndex PicListModel::indexOfEntry(const PicEntry*, int) const { return {}; }
PicEntry* PicListModel::entryAt(const QModelIndex&) const { return nullptr; }
void PicListModel::setHeaders(const QStringList&) {}
// With no rows a view has no cell to ask data for, although columnCount gives 7 columns.
int PicListModel::rowCount(const QModelIndex&) const { return 0; }
int PicListModel::columnCount(const QModelIndex&) const { return 7; }
QVariant PicListModel::data(const QModelIndex&, int) const { return {}; }
bool PicListModel::setData(const QModelIndex&, const QVariant&, int) { return false; }
Qt::ItemFlags PicListModel::flags(const QModelIndex&) const { return {}; }
QVariant PicListModel::headerData(int, Qt::Orientation, int) const { return {}; }
PicEntry* myGUI::CreateEntry(const char*, const char*, const char*, const char*, const char*) { return nullptr; }
void myGUI::DeleteEntry(PicEntry*) {}
void myGUI::FreigebenListe() {}
const char* myGUI::TransformName(const char*, const char*) { return ""; }
bool myGUI::ScanCamDrawer() { return false; }
const char* myGUI::GetDateStr(const platform::DateStamp*) { return ""; }
// Returns without writing to either buffer, so a caller must not read them unless it filled them
// before.
int myGUI::getBildDatum(const char*, char*, char*) { return -1; }
void myGUI::holeBildgroesseUeberDatatype(const char*, char*) {}
void myGUI::doSelect(SELaction) {}
void myGUI::ListeNavi(unsigned long) {}
