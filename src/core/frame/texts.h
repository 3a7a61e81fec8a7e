/*
 * One macro list holds every text as a row of variable, id and built-in wording, and each
 * expansion of the list turns the rows into something else: declarations here, and in texts.cpp
 * the entries, the pointer array and the ids checked at compile time. A text fetched by its entry
 * is looked up by id in gb_Catalog on each call and falls back to the built-in wording, so texts
 * shown later follow a change of that pointer. translationProblem is the gate on the catalog's
 * side: it measures a translation against the built-in entry before that translation may replace
 * it.
 */
#pragma once
// The table of named texts. Every text the user sees is fetched through tx() at the
// moment it is shown, so a catalog can translate it; the built-in texts are German.
#include <cstddef>
#include <string>

// The row macros in texts.cpp fill this struct by position, as {id, text, #name, isMenu,
// isButtons}, so the order of the fields is part of the contract. Swapping the two flags would
// still compile and would turn menu entries into button lists. X sets neither flag, XM only the
// first and XB only the second, so no entry has both. The pointers refer to string literals, which
// live as long as the program, so an entry owns nothing and needs no cleanup.
struct TextEntry {
    // The only key that ties a catalog line to an entry, so giving an entry another id cuts it off
    // from translations written for the old one. Ids must rise strictly from row to row, because
    // findText runs a binary search over them; a repeated or misplaced id stops the build at the
    // static_assert. Gaps are fine: findText(1003) lands on the entry 1012, sees that the ids
    // differ and returns null.
    long id;
    // For a menu entry, string functions stop at the inner NUL: "Q\0Beenden" read from its start
    // is just "Q", and the label begins at text + 2. A label in the table must not start with a
    // digit from 0 to 7, since the compiler would take it into the "\0" escape. For other entries
    // this text also sets which placeholders a translation may use: against "%ld von %ld kopiert",
    // "%ld of %ld copied" passes and "%d of %d copied" is refused. Changing a placeholder here
    // therefore shuts out translations made for the old form.
    const char* text; // built-in text; menu entries hold "K\0Label" (key, NUL, label)
    // Made from the row's first argument with the # operator, so STR_TX_Ok carries the string
    // "STR_TX_Ok" and renaming the variable renames this too. Neither the catalog look-up nor
    // findText reads it; both go by the id.
    const char* name; // the variable's name, for the catalog description
    // Decides how the text is read, so it must agree with the literal. Setting it on a plain text
    // such as "Projekt" would make menuLabel skip two bytes and show "ojekt"; leaving it off a
    // "K\0Label" text would show only the key. translationProblem checks the form of such a text
    // and returns at once, so placeholders in a menu text are not compared. An empty label passes
    // that check: two bytes are enough, and menuLabel then gives an empty string.
    bool isMenu;      // true for the key+label menu entries
    // Read by translationProblem alone, after the placeholders have matched. The number of buttons
    // is the number of "|" plus one, so "_Ja|_Nein" has two and a translation "_Yes" is refused
    // with "1 button where the built-in text has 2". "_Yes|_" has the right number but is refused
    // as well, because underscores, blanks and control characters do not count as a label.
    bool isButtons;   // true for the "|"-separated button labels of a requester
};

// X: a text; XM: a menu entry; XB: the "|"-separated buttons a requester is given.
// clang-format off
#define BF_TEXTS(X)                                                                                                  \
    XB(STR_TX_Ok, 1001, "_Ok")                                                                                       \
    X(STR_TX_Err_CantCreateRequester, 1002, "Fehler: Requester kann nicht erzeugt werden !\n")                       \
    X(STR_TX_Err_WindowCantCreated, 1012, "Fenster kann nicht erstellt werden !")                                    \
    X(STR_TX_Err_GuiCantCreated, 1013, "GUI kann nicht erstellt werden !")                                           \
    XB(STR_TX_Err_Endprogram, 1014, "_Programmende")                                                                 \
    X(STR_TX_Menu_Project, 1021, "Projekt")                                                                          \
    XM(STR_TX_Menu_Copy, 1022, "S\0Übertragung starten")                                                             \
    XM(STR_TX_Menu_About, 1023, "?\0Über ...")                                                                       \
    XM(STR_TX_Menu_Quit, 1024, "Q\0Beenden")                                                                         \
    X(STR_TX_Menu_Edit, 1025, "Bearbeiten")                                                                          \
    XM(STR_TX_Menu_SelectAll, 1026, "A\0Alles auswählen")                                                            \
    XM(STR_TX_Menu_SelectNon, 1027, "N\0Nichts auswählen")                                                           \
    XM(STR_TX_Menu_SelectDif, 1028, "D\0Auswahl tauschen")                                                           \
    XM(STR_TX_Menu_SelectYes, 1029, " \0Gestern auswählen")                                                          \
    XM(STR_TX_Menu_SelectTod, 1030, " \0Heute auswählen")                                                            \
    X(STR_TX_Menu_Setting, 1031, "Einstellungen")                                                                    \
    XM(STR_TX_Menu_ShowHint, 1032, " \0Hinweise anzeigen ?")                                                         \
    XM(STR_TX_Menu_Settings, 1033, "E\0Einstellungen ...")                                                           \
    X(STR_TX_Gad_Kamera, 1036, "Kamera Pfad:")                                                                       \
    X(STR_TX_Gad_Download, 1037, "Download Pfad:")                                                                   \
    X(STR_TX_Gad_Prefix, 1038, "Präfix ersetzen mit:")                                                               \
    X(STR_TX_Gad_Offset, 1039, "Offset für Bildnummer:")                                                             \
    X(STR_TX_Gad_Delpic, 1040, "Bilder nach der Übertragung löschen")                                                \
    X(STR_TX_Gad_Copy, 1042, "Übertragung _starten")                                                                 \
    X(STR_TX_Gad_GroupProject, 1043, "Einstellungen")                                                                \
    X(STR_TX_Gad_GroupListe, 1044, "Bilder Liste")                                                                   \
    X(STR_TX_Titel_Kamera, 1045, "Kamera Pfad auswählen ...")                                                        \
    X(STR_TX_Titel_Download, 1046, "Download Pfad auswählen ...")                                                    \
    X(STR_TX_Gad_ListDate, 1047, "Datum")                                                                            \
    X(STR_TX_Gad_ListName, 1048, "Dateiname")                                                                        \
    X(STR_TX_Gad_ListPSiz, 1049, "Bildgröße")                                                                        \
    X(STR_TX_Gad_ListDest, 1050, "Zielname")                                                                         \
    X(STR_TX_Gad_ListFSiz, 1051, "Dateigröße")                                                                       \
    X(STR_TX_Date_Yesterday, 1052, "Gestern")                                                                        \
    X(STR_TX_Date_Today, 1053, "Heute")                                                                              \
    X(STR_TX_CopiedStr, 1054, "%ld von %ld kopiert")                                                                 \
    X(STR_TX_ViewerTitle, 1061, "Vorschau")                                                                          \
    X(STR_TX_ErrorCreatingThumbnail, 1062, "Fehler bei Vorschaubild erzeugen")                                       \
    X(STR_TX_ScalingFailed, 1063, "Datatype Skalierung fehlgeschlagen.")                                             \
    X(STR_TX_MissingBitmap, 1064, "Bitmap fehlt.")                                                                   \
    X(STR_TX_CannotLayoutImage, 1065, "Kann Bild nicht layouten.")                                                   \
    X(STR_TX_CannotDetermineContext, 1066, "Kann Umgebungsdaten nicht ermitteln.")                                   \
    X(STR_TX_NotAPicture, 1067, "Ist kein Bild")                                                                     \
    X(STR_TX_Error, 1071, "Fehler")                                                                                  \
    X(STR_TX_Err_NoMemListentry, 1072, "Speichermangel für Listeneintrag")                                           \
    X(STR_TX_Err_NoMemBuffer, 1073, "Speichermangel für Kopierbuffer")                                               \
    X(STR_TX_NoCamPicture, 1075, "Es ist kein Bild auf der Kamera vorhanden.")                                       \
    X(STR_TX_NoPictureSelect, 1076, "Es ist kein Bild ausgewählt zum Übertragen.")                                   \
    X(STR_TX_MissingCamPath, 1077, "Fehler:\nKamera Pfad ist erforderlich !")                                        \
    X(STR_TX_MissingDownloadPath, 1078, "Fehler:\nDownload Pfad ist erforderlich !")                                 \
    X(STR_TX_WrongPrefix, 1079, "Fehler:\nPräfix muss dreistellig sein oder leer !")                                 \
    X(STR_TX_ErrCoping, 1080, "Fehler %ld beim kopieren <%s>:\n%s [%ld]")                                            \
    X(STR_TX_ErrReadExif, 1081, "Fehler beim Lesen der Exif Daten\n<%s>")                                            \
    X(STR_TX_ErrScaningA, 1082, "Fehler %ld beim Scannen Vorbereiten:\n%s")                                          \
    X(STR_TX_ErrScaningE, 1083, "Fehler %ld beim Scannen des Eintrags:\n%s")                                         \
    X(STR_TX_DelCamPic, 1084, "Bilder wurden korrekt kopiert.\nSollen sie jetzt von der Kamera gelöscht werden ?")    \
    XB(STR_TX_DelCamPicBut, 1085, "_Ja|_Nein")                                                                       \
    X(STR_TX_CamCopiedOk, 1086, "Alle %ld Bilder wurden kopiert%s.")                                                 \
    X(STR_TX_CamDelOk, 1087, " und gelöscht")                                                                        \
    X(STR_TX_Err_CantStartCommand, 1088, "Fehler beim Starten des Kommandos\n")                                      \
    X(STR_TX_Err_CantOpenError, 1089, "Kann Error-Handle nicht öffnen\n")                                            \
    X(STR_TX_Err_CantOpenOutput, 1090, "Kann Output-Handle nicht öffnen\n")                                          \
    X(STR_TX_RunprogFailed, 1091, "Fehler beim Ausführen des Kommandos:\n%s%s%s")                                    \
    X(STR_TX_Err_DeleteFailed, 1092,                                                                                 \
      "%ld Bilder konnten nicht von der Kamera gelöscht werden.\nDas erste: <%s>\n%s")                               \
    X(STR_TX_PrefsWindowTitle, 1101, "Bildfuchs - Einstellungen")                                                    \
    X(STR_TX_Err_PrefsCantCreated, 1102, "Einstellungs-Fenster konnte nicht erzeugt werden !")                       \
    X(STR_TX_Err_PrefsFileWrongTyp, 1103, "Prefs-Datei ist keine Einstellungsdatei für Bildfuchs !")                 \
    X(STR_TX_Err_PrefsFileCantSave, 1104, "Prefs-Datei kann nicht gespeichert werden !\n(%s)")                       \
    X(STR_TX_SelectNone, 1105, "Nichts")                                                                             \
    X(STR_TX_SelectAll, 1106, "Alles")                                                                               \
    X(STR_TX_WinposCenter, 1107, "zentriert")                                                                        \
    X(STR_TX_WinposLefttop, 1108, "links-oben")                                                                      \
    X(STR_TX_WinposSave, 1109, "speichern")                                                                          \
    X(STR_TX_WinsizeAuto, 1110, "automatisch")                                                                       \
    X(STR_TX_WinsizeSave, 1111, "speichern")                                                                         \
    X(STR_TX_Gad_Select, 1112, "Automatisch auswählen:")                                                             \
    X(STR_TX_Gad_Winpos, 1113, "Fenster Position")                                                                   \
    X(STR_TX_Gad_Winsize, 1114, "Fenster Größe")                                                                     \
    X(STR_TX_Gad_DefaultGroup, 1115, "Vorgabe Werte")                                                                \
    X(STR_TX_Gad_WindataGroup, 1116, "Fenster Daten")                                                                \
    X(STR_TX_Gad_Use, 1117, "_Speichern")                                                                            \
    X(STR_TX_Gad_Cancel, 1118, "_Abbrechen")                                                                         \
    X(STR_TX_CopiedSkipped, 1120, "\nDavon waren %ld schon im Download-Ordner, %ld unter neuem Namen gespeichert.")  \
    X(STR_TX_Tip_AlreadyThere, 1121, "Dieses Bild ist schon im Download-Ordner.")                                    \
    X(STR_TX_Err_FolderAtTarget, 1122, "Unter dem Zielnamen steht ein Ordner")                                       \
    X(STR_TX_Err_NotAFile, 1123, "Das ist keine gewöhnliche Datei")                                                  \
    X(STR_TX_Err_NotTheCopied, 1124, "Die Datei auf der Kamera ist nicht die kopierte")                              \
    X(STR_TX_Err_CopyCutShort, 1125, "Von der Kamera kamen nur %lld von %lld Bytes")                                 \
    X(STR_TX_Err_CopyChanged, 1126, "Die Datei hat sich beim Lesen verändert (%lld Bytes, vorher %lld)")             \
    X(STR_TX_Err_CameraChanged, 1127, "Die Kamera wurde seit dem Kopieren entfernt, gewechselt oder neu eingehängt") \
    X(STR_TX_NotTickedStay, 1128, "\n%ld nicht ausgewählte Bilder und Videos bleiben auf der Kamera.")             \
    X(STR_TX_Tip_Sidecars, 1129, "Kommt mit: %s")                                                                 \
    XB(STR_TX_OkNoMoreMessages, 1130, "_Ok|_Keine weiteren Meldungen")                                               \
    X(STR_TX_CopyStopped, 1131, "Die Übertragung wurde abgebrochen: %ld von %ld Bildern wurden kopiert.")            \
    X(STR_TX_Menu_OneFolder, 1132, "Nur den Kamera-Ordner lesen")                                                    \
    X(STR_TX_Err_CamPathForm, 1133, "Fehler:\nDer Kamera Pfad braucht den Namen der Karte, einen Doppelpunkt und den Ordner darauf (z.B. KARTE:DCIM/100CANON) !") \
    X(STR_TX_Err_NoRoom, 1134, "Im Download-Ordner ist nicht genug Platz:\ngebraucht werden %s, frei sind %s.\nEs wurde nichts kopiert.") \
    X(STR_TX_NoPreview, 1135, "Keine Vorschau")                                                                    \
    X(STR_TX_Tray_OpenWindow, 1140, "Fenster öffnen")                                                                \
    X(STR_TX_Err_NoDisplay, 1141, "Fenster kann nicht geöffnet werden: keine Anzeige erreichbar (DISPLAY).")         \
    X(STR_TX_About_Reports, 1142, "Fehlerberichte")                                                                  \
    XM(STR_TX_Menu_SelectNew, 1143, " \0Neue auswählen")                                                            \
    X(STR_TX_Err_HistoryCantWrite, 1144, "Die Download-Chronik\n%s\nkann nicht geschrieben werden (%s).\nDie Bilder werden trotzdem kopiert, nur nicht als geladen vermerkt.") \
    X(STR_TX_Fault_NoFreeStore, 1150, "Nicht genügend Speicher")                                                     \
    X(STR_TX_Fault_BadNumber, 1151, "Ungültige Zahl")                                                                \
    X(STR_TX_Fault_RequiredArgMissing, 1152, "Notwendiges Argument fehlt")                                           \
    X(STR_TX_Fault_TooManyArgs, 1153, "Falsche Anzahl von Argumenten")                                               \
    X(STR_TX_Fault_LineTooLong, 1154, "Zeile zu lang")                                                               \
    X(STR_TX_Fault_ObjectInUse, 1155, "Objekt wird benutzt")                                                         \
    X(STR_TX_Fault_ObjectExists, 1156, "Objekt existiert bereits")                                                   \
    X(STR_TX_Fault_ObjectNotFound, 1157, "Objekt nicht gefunden")                                                    \
    X(STR_TX_Fault_ObjectWrongType, 1158, "Objekt hat den falschen Typ")                                             \
    X(STR_TX_Fault_DiskWriteProtected, 1159, "Datenträger ist schreibgeschützt")                                     \
    X(STR_TX_Fault_RenameAcrossDevices, 1160, "Umbenennen über Datenträger hinweg nicht möglich")                    \
    X(STR_TX_Fault_DirectoryNotEmpty, 1161, "Verzeichnis ist nicht leer")                                            \
    X(STR_TX_Fault_DiskFull, 1162, "Datenträger ist voll")                                                           \
    X(STR_TX_Fault_DeleteProtected, 1163, "Datei ist löschgeschützt")                                                \
    X(STR_TX_Fault_WriteProtected, 1164, "Datei ist schreibgeschützt")                                               \
    X(STR_TX_Fault_ReadProtected, 1165, "Datei ist lesegeschützt")                                                   \
    X(STR_TX_Fault_NoMoreEntries, 1166, "Keine weiteren Einträge im Verzeichnis")                                    \
    X(STR_TX_Menu_Thumbs, 1200, "Vorschaubilder")                                                                    \
    X(STR_TX_Menu_ThumbsNone, 1201, "Keine")                                                                         \
    X(STR_TX_Menu_ThumbsSmall, 1202, "Klein (32 Pixel)")                                                             \
    X(STR_TX_Menu_ThumbsLarge, 1203, "Groß (64 Pixel)")                                                              \
    X(STR_TX_Err_ViewFileCantSave, 1204, "Listen-Einstellung kann nicht gespeichert werden !\n(%s)")
// clang-format on

#define X(name, id, text) extern const TextEntry name;
// Only X is a parameter of BF_TEXTS. The XM and XB in its rows are ordinary macro names, resolved
// by whatever definitions are in force where the list is expanded. Each expansion therefore needs
// all three defined first, even when they do the same, and undefined afterwards so that the next
// one can give them another meaning.
#define XM(name, id, text) extern const TextEntry name;
// The extern matters for the definitions too: a const variable at namespace scope is private to
// its source file in C++ unless it was declared extern before. texts.cpp includes this header
// ahead of its definitions, and that makes the entries visible to the rest of the program. Without
// it, uses elsewhere would fail to link.
#define XB(name, id, text) extern const TextEntry name;
// No semicolon follows, because each row macro brings its own ending: a semicolon here, a comma
// where the rows fill an array. The first row becomes "extern const TextEntry STR_TX_Ok;". A new
// text needs just one row in the list, placed where its id keeps the order, for example 1119
// between 1118 and 1120; the declaration, the entry, its place in gb_Texts and the count all
// follow from it.
BF_TEXTS(X)
#undef X
#undef XM
#undef XB

// Every entry, in id order.
extern const TextEntry* const gb_Texts[];
// The array is declared above without a size, so sizeof cannot be applied to it outside texts.cpp,
// where this count is computed. Loops over the table need it: valid indexes run from 0 to
// gb_TextCount - 1, and no null entry marks the end.
extern const size_t gb_TextCount;

// The text for an entry: the catalog's translation when there is one, else the built-in.
const char* tx(const TextEntry& entry);

// Menu entries: the label (after key and NUL) and the shortcut key (0 for a blank key
// when blankMeansNone is set).
const char* menuLabel(const TextEntry& entry);
// The key is the first byte of the text in use, so a translation can bring its own shortcut. It is
// a single byte: a key that takes two bytes in UTF-8 fails the menu form, which wants the NUL
// right after the first byte. STR_TX_Menu_Copy gives 'S' by default; STR_TX_Menu_SelectYes, whose
// built-in key is a blank, gives 0 with blankMeansNone and ' ' without it. An entry that is not a
// menu entry gives 0 either way.
char menuKey(const TextEntry& entry, bool blankMeansNone);

// The entry of an id, or null.
const TextEntry* findText(long id);

// The printf conversions of a text in order, each as written, with its flags, width,
// precision and length ("%ld x %-8s" gives "%ld %-8s "); "%%" is none.
std::string formatSignature(const char* text);
// True when both texts have the same conversions, written alike, in the same order.
bool sameFormat(const char* a, const char* b);

// Why a catalog's text (length bytes, NULs included) cannot stand in for the entry's
// built-in text; empty when it can. A menu entry needs its key, a NUL and the label; any
// other text takes exactly the built-in text's conversions (sameFormat); a list of buttons
// keeps their number, each with a label.
std::string translationProblem(const TextEntry& entry, const char* text, size_t length);
