// The text table, catalog files and their lookup, the catalog description and the
// shipped English catalog.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include "core/frame/catalog.h"
#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "platform/paths.h"
#include "support/testsupport.h"
#include "testconfig.h"

namespace {

// The whole built-in text; menu texts run on past their NUL.
std::string builtin(const TextEntry& e)
{
    // Assigning from the char pointer stops at the first NUL, so a menu entry gives just its key
    // here. The next step puts back the NUL and appends the label, which begins at offset 2: "S",
    // then NUL, then "Übertragung starten".
    std::string text = e.text;
    if (e.isMenu)
        text += std::string(1, '\0') + (e.text + 2);
    return text;
}

// One language's text of e: the catalog's when it has one (catalog null: the built-in German).
std::string textIn(const Catalog* catalog, const TextEntry& e)
{
    // find reports the length apart from the pointer because a catalog text can hold a NUL of its
    // own.
    size_t length = 0;
    // For a menu text the key and its NUL are cut off, which leaves the label. A found text of two
    // bytes or fewer has no label to cut to and is returned as it is.
    if (catalog)
        if (const char* found = catalog->find(e.id, &length))
            return e.isMenu && length > 2 ? std::string(found + 2, length - 2) : std::string(found, length);
    return e.isMenu ? std::string(e.text + 2) : std::string(e.text);
}

// The key a text's "_" marks (first: a menu title, whose first letter opens it), lower case;
// empty when it marks none.
QString mnemonicOf(const std::string& text, bool first)
{
    // Decoding to QString first makes the positions count characters, not UTF-8 bytes. The first
    // letter of "Übertragung" is two bytes long and would be torn apart in a std::string.
    const QString s = QString::fromStdString(text);
    if (first)
        return s.left(1).toLower();
    // Only the first "_" counts. "_Ok" gives "o", while a text that ends in its "_" has nothing to
    // mark and gives an empty key.
    const qsizetype at = s.indexOf(QLatin1Char('_'));
    return at < 0 || at + 1 >= s.size() ? QString() : s.mid(at + 1, 1).toLower();
}

// The counterpart of builtin(): it puts the same bytes together from what the lookup functions
// return, so that the two can be compared directly. menuKey is asked with false because that form
// gives the stored blank for an entry without a shortcut, where true would give NUL.
std::string fetched(const TextEntry& e)
{
    if (!e.isMenu)
        return tx(e);
    return std::string(1, menuKey(e, false)) + std::string(1, '\0') + menuLabel(e);
}

// Sets the locale variables for one test and restores them afterwards.
class LocaleEnv {
public:
    // A null argument unsets its variable, which is not the same as setting it to an empty string.
    // Old values are saved before anything is written over them.
    LocaleEnv(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
    {
        const char* values[] = {language, lcAll, lcMessages, lang};
        for (int i = 0; i < 4; ++i) {
            saved_[i] = qgetenv(kNames[i]);
            // An unset variable and an empty one both read as an empty array, so this flag has to
            // remember which it was for the destructor.
            had_[i] = qEnvironmentVariableIsSet(kNames[i]);
            if (values[i])
                qputenv(kNames[i], values[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    // Runs on an early return from a failed check too, so the changed locale does not leak into
    // the tests that follow.
    ~LocaleEnv()
    {
        for (int i = 0; i < 4; ++i) {
            if (had_[i])
                qputenv(kNames[i], saved_[i]);
            else
                qunsetenv(kNames[i]);
        }
    }

private:
    // The order must match the order of the constructor's arguments, since both are walked with
    // one index.
    static constexpr const char* kNames[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QByteArray saved_[4];
    bool had_[4] = {};
};

// A program folder with catalogs; programDir points at it while the object lives.
class CatalogFolder {
public:
    // The former program folder is read in the initialiser list, before the body replaces it.
    CatalogFolder() : previous_(platform::programDir())
    {
        platform::setProgramDir(dir_.path().toStdString());
    }
    // Closes a catalog that was opened from this folder and clears the global pointer, so the
    // later cleanup() finds null and does not close it a second time. The temporary folder itself
    // goes after this body, when the members are destroyed.
    ~CatalogFolder()
    {
        CloseCatalog(gb_Catalog);
        gb_Catalog = nullptr;
        platform::setProgramDir(previous_);
    }
    // Writes one language's catalog to catalogs/<lang>/ below the program folder. The result is
    // false when the folder or the file cannot be made, so callers check it before they open
    // anything.
    bool add(const std::string& lang, const std::string& content)
    {
        std::string folder = dir_.path().toStdString() + "/catalogs/" + lang;
        return QDir().mkpath(QString::fromStdString(folder)) &&
               testsupport::writeFile(folder + "/Bildfuchs.catalog", content);
    }

private:
    QTemporaryDir dir_;
    std::string previous_;
};

// Reads the catalog description: "NAME (ID//)" lines, each followed by its text line.
struct CdEntry {
    std::string name;
    // Stays 0 when the text between the parentheses is not a number, which then fails the
    // comparison with the table.
    long id;
    // Holds the text with its escapes decoded, so it may contain NULs, as menu texts do.
    std::string text;
};

// Turns the description's escapes into the characters they stand for. Unlike the catalog loader,
// which drops a line with an unknown escape, this gives the character behind the backslash, which
// also covers "\\" and "\"".
std::string decodeEscapes(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it is, which also keeps the
        // index below inside the string.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        char c = raw[++i];
        // The NUL is appended as a single char, so the string keeps it and the label behind it.
        // Menu texts can then be compared with builtin().
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == '0' ? '\0' : c;
    }
    return out;
}

// Stops at the first malformed line, describes it in error and returns the entries read so far. On
// success error is left untouched, so the caller must pass it in empty.
std::vector<CdEntry> readCd(const std::string& path, QString& error)
{
    std::vector<CdEntry> entries;
    QStringList lines = QString::fromStdString(testsupport::readFile(path)).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Blank lines and ";" comments are skipped just where a name line is expected. A text line
        // is consumed together with its name line below, so a text may be empty or begin with ";".
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        int open = line.indexOf(" (");
        // The last condition makes sure that a text line follows, since it is fetched without a
        // further check.
        if (open < 0 || !line.endsWith("//)") || i + 1 >= lines.size()) {
            error = "bad line " + QString::number(i + 1) + ": " + line;
            return entries;
        }
        CdEntry e;
        e.name = line.left(open).toStdString();
        // The 5 is the two characters of " (" plus the three of "//)". For "STR_TX_Ok (1001//)"
        // open is 9 and the size 18, so 18 - 9 - 5 = 4 characters are taken from position 11:
        // "1001".
        e.id = line.mid(open + 2, line.size() - open - 5).toLong();
        e.text = decodeEscapes(lines[++i].toStdString());
        entries.push_back(e);
    }
    return entries;
}

// What the program writes to standard output (its trace lines) while the object lives.
class StdoutCapture {
public:
    // Redirects the file descriptor, not the stream, so whatever reaches standard output by any
    // route lands in the temporary file. If the descriptor cannot be duplicated or the file not
    // made, nothing is redirected and text() comes back empty.
    StdoutCapture()
    {
        // Output still buffered from before belongs to the real standard output. Without this
        // flush it would be written into the capture.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        file_ = std::tmpfile();
        if (saved_ >= 0 && file_)
            dup2(fileno(file_), STDOUT_FILENO);
    }
    ~StdoutCapture()
    {
        restore();
        if (file_)
            std::fclose(file_);
    }
    // Ends the capture and gives what was written.
    std::string text()
    {
        // Flushes the pending output into the file and points standard output back before the file
        // is read. Anything printed after this call is no longer captured.
        restore();
        std::string out;
        if (!file_)
            return out;
        // The duplicated descriptor shares its file position with file_, so after the capture it
        // stands behind the written text.
        std::rewind(file_);
        // The character is kept as an int so that a byte 0xFF is not mistaken for EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }

private:
    // Safe to call twice: the first call sets saved_ to -1 and later ones return at once. Both
    // text() and the destructor rely on this.
    void restore()
    {
        if (saved_ < 0)
            return;
        // Has to come before dup2, while standard output still leads to the file. Otherwise the
        // buffered rest of the captured text would go to the real output.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// Trace lines on for one test.
class DebugOn {
public:
    // Keeps the former value instead of assuming 0, so a run that already had tracing on keeps it
    // after the test.
    DebugOn() : previous_(gb_Debug) { gb_Debug = 1; }
    ~DebugOn() { gb_Debug = previous_; }

private:
    long previous_;
};

// Counts over the whole string including what follows a NUL, so marks in a menu's label are found
// too.
int countOf(const std::string& text, char c)
{
    return int(std::count(text.begin(), text.end(), c));
}

} // namespace

// Tests that go through tx, menuKey and menuLabel depend on the global gb_Catalog, while those on
// a local Catalog leave it alone. Slots ending in _data supply the rows for the slot of the same
// name, which runs once for each row.
class TestFrameTexts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, also after a failed one. A test
    // may therefore leave its catalog in gb_Catalog, and a failed check that returns early does
    // not pass a catalog on to the next test.
    void cleanup()
    {
        CloseCatalog(gb_Catalog);
        gb_Catalog = nullptr;
    }

    // Pins the table's size, its two ends and its order. A new text needs the count here adjusted,
    // and the id comparison is strict, so a duplicate id fails just as a misplaced one does.
    void tableInIdOrder()
    {
        QCOMPARE(gb_TextCount, size_t(125));
        QCOMPARE(gb_Texts[0], &STR_TX_Ok);
        QCOMPARE(gb_Texts[gb_TextCount - 1], &STR_TX_Err_ViewFileCantSave);
        for (size_t i = 1; i < gb_TextCount; ++i)
            QVERIFY(gb_Texts[i - 1]->id < gb_Texts[i]->id);
        QCOMPARE(STR_TX_Err_DeleteFailed.id, 1092L);
    }

    void withoutCatalogEverythingIsBuiltIn()
    {
        // The precondition for everything below: with a catalog left open the lookups would return
        // its translations.
        QVERIFY(!gb_Catalog);
        for (size_t i = 0; i < gb_TextCount; ++i)
            QCOMPARE(fetched(*gb_Texts[i]), builtin(*gb_Texts[i]));
        QCOMPARE(QByteArray(menuLabel(STR_TX_Menu_Copy)), QByteArray("Übertragung starten"));
        QCOMPARE(menuKey(STR_TX_Menu_Copy, true), 'S');
        // An entry without a shortcut stores a blank as its key. With true the caller gets NUL for
        // it, with false the blank itself.
        QCOMPARE(menuKey(STR_TX_Menu_SelectYes, true), '\0');
        QCOMPARE(menuKey(STR_TX_Menu_SelectYes, false), ' ');
        QCOMPARE(QByteArray(menuLabel(STR_TX_Menu_Project)), QByteArray("Projekt"));
    }

    // The form of a line, for a text without placeholders that is no menu or button list
    // (so that only the form decides).
    void catalogLines_data()
    {
        // Id 1071 is the plain text "Fehler". The column "taken" says whether the loader accepts
        // the line, and "text" is what find must then return, byte for byte.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("plain") << QByteArray("1071 _Okay") << true << QByteArray("_Okay");
        QTest::newRow("escapes") << QByteArray(R"(1071 a\nb\tc\\d\"e)") << true
                                 << QByteArray("a\nb\tc\\d\"e");
        // The length 7 is given because the array would otherwise end at the NUL: S, NUL and the
        // five letters of "Start".
        QTest::newRow("NUL") << QByteArray(R"(1071 S\0Start)") << true << QByteArray("S\0Start", 7);
        // Just the first blank separates the id from the text, so a second one belongs to the
        // text.
        QTest::newRow("leading blank kept") << QByteArray("1071  and") << true << QByteArray(" and");
        // With the blank present an empty text is still an entry: find returns a pointer and
        // length 0. The row "no text" lacks the blank and gives no entry.
        QTest::newRow("empty text") << QByteArray("1071 ") << true << QByteArray("");
        QTest::newRow("CRLF") << QByteArray("1071 Ok\r") << true << QByteArray("Ok");
        QTest::newRow("UTF-8") << QByteArray("1071 Größe €") << true << QByteArray("Größe €");
        QTest::newRow("comment") << QByteArray("#1071 x") << false << QByteArray();
        QTest::newRow("no text") << QByteArray("1071") << false << QByteArray();
        QTest::newRow("no blank") << QByteArray("1071x") << false << QByteArray();
        QTest::newRow("tab as separator") << QByteArray("1071\tx") << false << QByteArray();
        QTest::newRow("leading blank") << QByteArray(" 1071 x") << false << QByteArray();
        QTest::newRow("negative id") << QByteArray("-1071 x") << false << QByteArray();
        QTest::newRow("id 0") << QByteArray("0 x") << false << QByteArray();
        // The number is larger than a 64-bit integer can hold, so it must be turned down and not
        // wrap round to some other id.
        QTest::newRow("id too big") << QByteArray("99999999999999999999 x") << false << QByteArray();
        QTest::newRow("unknown escape") << QByteArray(R"(1071 a\qb)") << false << QByteArray();
        QTest::newRow("lone backslash") << QByteArray("1071 a\\") << false << QByteArray();
        // The last three rows are bytes that are not valid UTF-8: single-byte umlauts, a "/"
        // spelled with two bytes, and the first two of the three bytes of "€".
        QTest::newRow("Latin-1 byte") << QByteArray("1071 Gr\xF6\xDF") << false << QByteArray();
        QTest::newRow("overlong UTF-8") << QByteArray("1071 \xC0\xAF") << false << QByteArray();
        QTest::newRow("cut UTF-8") << QByteArray("1071 \xE2\x82") << false << QByteArray();
    }

    void catalogLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, taken);
        QFETCH(QByteArray, text);

        Catalog catalog;
        // The line sits among good ones: it must not spoil its neighbours.
        catalog.loadText("1021 Project\n" + line.toStdString() + "\n1025 Edit");
        QCOMPARE(QByteArray(catalog.find(1021)), QByteArray("Project"));
        QCOMPARE(QByteArray(catalog.find(1025)), QByteArray("Edit"));
        // The length is needed for the comparison below, since the row with a NUL would be cut
        // short if it were read as a C string.
        size_t length = 0;
        const char* found = catalog.find(1071, &length);
        QCOMPARE(found != nullptr, taken);
        if (taken)
            QCOMPARE(QByteArray(found, int(length)), text);
    }

    void catalogFileDetails()
    {
        Catalog catalog;
        // The byte order mark stands in a literal of its own because a hex escape takes in all hex
        // digits that follow. Joined to "1001" it would no longer be the byte BF.
        catalog.loadText("\xEF\xBB\xBF"
                         "1001 first\n1001 second\n\n# comment\n1002 last line without newline");
        QCOMPARE(QByteArray(catalog.find(1001)), QByteArray("second")); // the later line wins
        QCOMPARE(QByteArray(catalog.find(1002)), QByteArray("last line without newline"));
        // The repeated id 1001 counts once, and the blank line and the comment add nothing.
        QCOMPARE(catalog.size(), size_t(2));
        QVERIFY(!catalog.find(1003));
        QVERIFY(!Catalog().loadFile("/nonexistent/Bildfuchs.catalog"));
        // A folder can be opened on some systems like a file, so a path that exists but is no
        // regular file has to fail as well.
        QVERIFY(!Catalog().loadFile(QDir::tempPath().toStdString()));
        QCOMPARE(QByteArray(GetCatalogStr(nullptr, 1001, "builtin")), QByteArray("builtin"));
        QCOMPARE(QByteArray(GetCatalogStr(&catalog, 1003, "builtin")), QByteArray("builtin"));
        QCOMPARE(QByteArray(GetCatalogStr(&catalog, 1001, "builtin")), QByteArray("second"));
    }

    // A catalog that translates some ids gives a mix; texts are fetched at each use.
    void partialCatalogMix()
    {
        // Must be set before OpenCatalog, which picks the language from these variables. "xx"
        // comes from LANGUAGE and is honoured although LANG names the C locale.
        LocaleEnv env("xx", nullptr, nullptr, "C.UTF-8");
        CatalogFolder folder;
        // The doubled backslashes put the two characters "\0" into the file, and the loader turns
        // them into a NUL. A real NUL here would end the literal's text early.
        QVERIFY(folder.add("xx", "1001 _Okay\n"
                                 "1022 T\\0Begin transfer\n"
                                 "1026  \\0Everything\n" // the shortcut A removed
                                 "1054 %ld of %ld copied\n"));
        gb_Catalog = OpenCatalog("Bildfuchs.catalog");
        QVERIFY(gb_Catalog);
        QCOMPARE(QByteArray(tx(STR_TX_Ok)), QByteArray("_Okay"));
        QCOMPARE(QByteArray(tx(STR_TX_Error)), QByteArray("Fehler"));
        QCOMPARE(QByteArray(tx(STR_TX_CopiedStr)), QByteArray("%ld of %ld copied"));
        QCOMPARE(QByteArray(menuLabel(STR_TX_Menu_Copy)), QByteArray("Begin transfer"));
        QCOMPARE(menuKey(STR_TX_Menu_Copy, true), 'T');
        // The blank before the NUL replaces the built-in shortcut A, so the label is translated
        // while the entry has no key. The checks below see this as NUL or blank, depending on the
        // argument.
        QCOMPARE(QByteArray(menuLabel(STR_TX_Menu_SelectAll)), QByteArray("Everything"));
        QCOMPARE(menuKey(STR_TX_Menu_SelectAll, true), '\0');
        QCOMPARE(menuKey(STR_TX_Menu_SelectAll, false), ' ');
        QCOMPARE(menuKey(STR_TX_Menu_Quit, true), 'Q');
        QCOMPARE(QByteArray(menuLabel(STR_TX_Menu_Quit)), QByteArray("Beenden"));

        // Closing in the middle of the test shows that no translated text is kept: the next fetch
        // gives the built-in text and the shortcut A again. The pointer is cleared because lookups
        // and cleanup() would otherwise use a catalog that is gone.
        CloseCatalog(gb_Catalog);
        gb_Catalog = nullptr;
        QCOMPARE(QByteArray(tx(STR_TX_Ok)), QByteArray("_Ok"));
        QCOMPARE(menuKey(STR_TX_Menu_SelectAll, true), 'A');
    }

    // Translations that would make the program read the wrong arguments or read past a
    // text are ignored; the built-in text is used.
    void unsafeTranslationsIgnored_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected"); // key + label for menu entries

        // A menu text needs its key, then a NUL, then the label. Without that NUL the label at
        // offset 2 would start in the middle of a word, or behind the end of a text of one
        // character.
        QTest::newRow("menu without key") << QByteArray("1024 Quit") << QByteArray("Q|Beenden");
        QTest::newRow("menu of one char") << QByteArray("1024 Q") << QByteArray("Q|Beenden");
        // Key and NUL are both there, so this line is taken. The label is empty, not the built-in
        // one.
        QTest::newRow("menu key only") << QByteArray("1024 Q\\0") << QByteArray("Q|");
        QTest::newRow("menu empty") << QByteArray("1024 ") << QByteArray("Q|Beenden");
        QTest::newRow("string for number")
            << QByteArray("1054 %s of %ld") << QByteArray("%ld von %ld kopiert");
        // The same placeholders in another order are no match, because the arguments are passed in
        // the order of the built-in text: %s would be handed a number.
        QTest::newRow("swapped order") << QByteArray("1080 %s %ld <%s>:\n%s [%ld]")
                                       << QByteArray("Fehler %ld beim kopieren <%s>:\n%s [%ld]");
        QTest::newRow("one too few") << QByteArray("1054 %ld copied") << QByteArray("%ld von %ld kopiert");
        QTest::newRow("extra in plain text") << QByteArray("1071 Error %s") << QByteArray("Fehler");
        QTest::newRow("percent sign is fine") << QByteArray("1071 100%% Error") << QByteArray("100%% Error");
    }

    void unsafeTranslationsIgnored()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        // Allocated on the heap because cleanup() hands gb_Catalog to CloseCatalog after the row.
        auto* catalog = new Catalog;
        catalog->loadText(line.toStdString());
        gb_Catalog = catalog;
        // The ids in these rows have four digits, so the first four bytes are the number.
        long id = line.left(4).toLong();
        const TextEntry* entry = nullptr;
        for (size_t i = 0; i < gb_TextCount; ++i)
            if (gb_Texts[i]->id == id)
                entry = gb_Texts[i];
        QVERIFY(entry);
        if (entry->isMenu)
            QCOMPARE(QByteArray(1, menuKey(*entry, false)) + "|" + menuLabel(*entry), expected);
        else
            QCOMPARE(QByteArray(tx(*entry)), expected);
    }

    void sameFormat_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("none") << QByteArray("Fehler") << QByteArray("Error") << true;
        QTest::newRow("same order") << QByteArray("%ld von %ld") << QByteArray("%ld of %ld") << true;
        // Width, flags and precision count as part of a placeholder, so they must agree even where
        // the argument's type would fit.
        QTest::newRow("width added") << QByteArray("%5ld") << QByteArray("%ld") << false;
        QTest::newRow("same width and flag") << QByteArray("%-8s|") << QByteArray("%-8s") << true;
        QTest::newRow("other width") << QByteArray("%-9s") << QByteArray("%-8s") << false;
        QTest::newRow("flag dropped") << QByteArray("%8s") << QByteArray("%-8s") << false;
        QTest::newRow("precision added") << QByteArray("%.3s") << QByteArray("%s") << false;
        QTest::newRow("flag added") << QByteArray("%+ld") << QByteArray("%ld") << false;
        QTest::newRow("count written") << QByteArray("%n") << QByteArray("") << false;
        QTest::newRow("position") << QByteArray("%1$s") << QByteArray("%s") << false;
        QTest::newRow("length differs") << QByteArray("%d") << QByteArray("%ld") << false;
        QTest::newRow("conversion differs") << QByteArray("%s") << QByteArray("%ld") << false;
        QTest::newRow("order differs") << QByteArray("%ld %s") << QByteArray("%s %ld") << false;
        // "*" takes an int from the arguments before the string, so everything behind it would be
        // read one place off.
        QTest::newRow("star takes an argument") << QByteArray("%*s") << QByteArray("%s") << false;
        // "%%" prints a percent sign and takes no argument, so it is left out of the comparison. A
        // single "%" at the end starts a placeholder that never finishes and does not match.
        QTest::newRow("percent literal") << QByteArray("100%%") << QByteArray("100") << true;
        QTest::newRow("lone percent at end") << QByteArray("100%") << QByteArray("100") << false;
    }

    void sameFormat()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        // The leading "::" is needed because the test slot of the same name hides the function
        // inside the class. The same holds for preferredLanguages and catalogFolders below.
        QCOMPARE(::sameFormat(a.constData(), b.constData()), same);
    }

    // A catalog's translation is checked once, as it is loaded: one that the program could
    // not use as it uses the built-in text is left out with one trace line naming it and why,
    // and the built-in text stays.
    void checkedTranslations_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("why"); // part of the trace line; empty: taken

        // Placeholders: the built-in's, kind for kind, in order, written alike.
        QTest::newRow("width") << QByteArray("1054 %9ld of %ld copied") << QByteArray("placeholders");
        QTest::newRow("huge width") << QByteArray("1054 %999999999ld of %ld copied")
                                    << QByteArray("placeholders");
        QTest::newRow("precision") << QByteArray("1081 Error reading the Exif data\\n<%.3s>")
                                   << QByteArray("text's (%s)");
        QTest::newRow("width as argument")
            << QByteArray("1054 %*d of %ld copied") << QByteArray("placeholders");
        QTest::newRow("count written") << QByteArray("1071 Error%n") << QByteArray("text's (none)");
        QTest::newRow("wrong kind") << QByteArray("1054 %s of %ld copied") << QByteArray("(%ld %ld)");
        QTest::newRow("missing") << QByteArray("1054 %ld copied") << QByteArray("placeholders");
        QTest::newRow("extra") << QByteArray("1054 %ld of %ld copied (%s)") << QByteArray("placeholders");
        QTest::newRow("percent literal") << QByteArray("1054 %ld of %ld copied (100%%)") << QByteArray();
        QTest::newRow("valid") << QByteArray("1054 %ld of %ld copied") << QByteArray();
        // Button lists: as many buttons as the built-in, each with a label.
        QTest::newRow("blank buttons") << QByteArray("1085 |") << QByteArray("without a label");
        QTest::newRow("second button empty") << QByteArray("1085 _Ja|") << QByteArray("without a label");
        QTest::newRow("only marks and blanks") << QByteArray("1085 _ | _No") << QByteArray("without a label");
        QTest::newRow("empty single button") << QByteArray("1001 ") << QByteArray("without a label");
        QTest::newRow("too few buttons") << QByteArray("1085 _Yes") << QByteArray("1 button where");
        QTest::newRow("too many buttons")
            << QByteArray("1085 _Yes|_No|_Maybe") << QByteArray("3 buttons where the built-in text has 2");
        // The text is read as a C string when it is used, so the separator behind the NUL does not
        // count and one button remains.
        QTest::newRow("button behind a NUL") << QByteArray("1085 _Yes\\0|_No") << QByteArray("1 button");
        QTest::newRow("valid buttons") << QByteArray("1085 _Yes|_No") << QByteArray();
        QTest::newRow("valid, without marks") << QByteArray("1130 OK|Quiet") << QByteArray();
        QTest::newRow("menu without key") << QByteArray("1024 Quit") << QByteArray("menu text");
    }

    void checkedTranslations()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, why);
        const long id = line.left(4).toLong();
        const TextEntry* entry = findText(id);
        QVERIFY(entry);
        std::string traced;
        {
            // The block limits tracing and capture to the load and the fetches, so the comparisons
            // below print to the real output again.
            DebugOn debug;
            StdoutCapture out;
            auto* catalog = new Catalog;
            catalog->loadText(line.toStdString());
            gb_Catalog = catalog;
            for (int i = 0; i < 3; ++i) // fetched at every use, checked once
                tx(*entry);
            // One more fetch by the other route, which must not add a trace line either.
            menuLabel(*entry);
            traced = out.text();
        }
        const bool taken = why.isEmpty();
        QCOMPARE(gb_Catalog->find(id) != nullptr, taken);
        if (taken) {
            QCOMPARE(traced, std::string());
            QCOMPARE(QByteArray(tx(*entry)), QByteArray(gb_Catalog->find(id)));
            // Each accepted row differs from the built-in text, so this shows that the translation
            // was really used and not the fallback.
            QVERIFY(QByteArray(tx(*entry)) != QByteArray(entry->text));
            return;
        }
        const std::string prefix = "Bildfuchs: catalog text " + std::to_string(id) + " ignored: ";
        // One line in total for one load, three calls of tx and one of menuLabel: checking again
        // at each fetch would give more.
        QCOMPARE(countOf(traced, '\n'), 1);
        QVERIFY2(traced.rfind(prefix, 0) == 0, traced.c_str());
        QVERIFY2(traced.find(why.toStdString()) != std::string::npos, traced.c_str());
        if (entry->isMenu)
            QCOMPARE(QByteArray(menuLabel(*entry)), QByteArray(entry->text + 2));
        else
            QCOMPARE(QByteArray(tx(*entry)), QByteArray(entry->text)); // the built-in text stays
    }

    // A left-out line leaves an earlier good one of the same id; without DEBUG nothing is printed.
    void checkedTranslationKeepsEarlierLine()
    {
        StdoutCapture out;
        Catalog catalog;
        // The second line adds a width to the first placeholder and is left out. The rule that a
        // later line wins applies to accepted lines, so the first one stays.
        catalog.loadText("1054 %ld of %ld copied\n1054 %9ld of %ld copied\n");
        QCOMPARE(QByteArray(catalog.find(1054)), QByteArray("%ld of %ld copied"));
        QCOMPARE(out.text(), std::string());
    }

    // The requesters take their buttons as texts of the table: each one is marked as a list
    // of buttons, so that a catalog keeps their number and labels.
    void requesterButtonsAreButtonLists()
    {
        int calls = 0;
        // Reads the program's source text, since the compiler cannot tell a button list from any
        // other text of the table.
        QDirIterator files(BF_SOURCE_DIR "/src", {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const std::string code = testsupport::readFile(path.toStdString());
            const std::string call = "DisplayRequester(";
            for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
                // The arguments up to the third, split at the commas outside parentheses.
                std::vector<std::string> args(1);
                int depth = 0;
                // Ends at the call's closing parenthesis, which takes depth to -1, or as soon as a
                // fourth argument begins. For "DisplayRequester(a, f(b, c), tx(STR_TX_Ok), d)" the
                // comma inside f(...) sits at depth 1 and does not split, so args[2] is
                // "tx(STR_TX_Ok)".
                for (size_t i = at + call.size(); i < code.size() && depth >= 0 && args.size() < 4; ++i) {
                    const char c = code[i];
                    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
                    // Blanks and newlines are dropped from the arguments, so a call wrapped over
                    // several lines compares like one on a single line.
                    if (c == ',' && depth == 0)
                        args.emplace_back();
                    else if (depth >= 0 && c != ' ' && c != '\n')
                        args.back() += c;
                }
                // With the blanks gone, a parameter "const char* ..." reads "constchar*...", which
                // marks a signature and not a call.
                if (args.size() < 3 || args[2].rfind("constchar*", 0) == 0)
                    continue; // the declaration and the definition
                ++calls;
                const std::string& buttons = args[2];
                const QString where = path + ": DisplayRequester(..., " + QString::fromStdString(buttons);
                QVERIFY2(buttons.rfind("tx(STR_TX_", 0) == 0 && buttons.back() == ')', qPrintable(where));
                // Cuts the three characters "tx(" and the closing parenthesis: "tx(STR_TX_Ok)" has
                // 13 characters, so 9 are taken from position 3, "STR_TX_Ok".
                const std::string name = buttons.substr(3, buttons.size() - 4);
                const TextEntry* entry = nullptr;
                for (size_t i = 0; i < gb_TextCount; ++i)
                    if (name == gb_Texts[i]->name)
                        entry = gb_Texts[i];
                QVERIFY2(entry && entry->isButtons, qPrintable(where));
            }
        }
        // Guards against a scan that finds nothing, for instance after the function is renamed,
        // which would otherwise pass without checking a call.
        QVERIFY(calls > 10);
        int marked = 0;
        for (size_t i = 0; i < gb_TextCount; ++i)
            marked += gb_Texts[i]->isButtons ? 1 : 0;
        // The other direction: a new button list in the table has to be counted here as well.
        QCOMPARE(marked, 4);
    }

    void preferredLanguages_data()
    {
        // A default-made QByteArray is null and stands for an unset variable.
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                 << QStringList{};
        QTest::newRow("C") << QByteArray() << QByteArray() << QByteArray() << QByteArray("C.UTF-8")
                           << QStringList{};
        QTest::newRow("POSIX") << QByteArray() << QByteArray("POSIX") << QByteArray() << QByteArray()
                               << QStringList{};
        QTest::newRow("LANG") << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8")
                              << QStringList{"de_DE", "de"};
        QTest::newRow("modifier") << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_AT@euro")
                                  << QStringList{"de_AT", "de"};
        QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << QByteArray() << QByteArray("fr_FR.UTF-8")
                                               << QByteArray("de_DE.UTF-8") << QStringList{"fr_FR", "fr"};
        QTest::newRow("LC_ALL over all") << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray("fr_FR")
                                         << QByteArray("de_DE") << QStringList{"en_GB", "en"};
        // Each name is followed by its bare language, and the locale comes after LANGUAGE: "fr"
        // gives fr, "en_US" gives en_US and en, "de_DE.UTF-8" gives de_DE and de.
        QTest::newRow("LANGUAGE first")
            << QByteArray("fr:en_US") << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8")
            << QStringList{"fr", "en_US", "en", "de_DE", "de"};
        // "en_GB" brings en_GB and en, the "en" after it is known already, the empty part between
        // the colons is skipped, "en_US" adds just itself, and LANG brings nothing new.
        QTest::newRow("each once") << QByteArray("en_GB:en::en_US") << QByteArray() << QByteArray()
                                   << QByteArray("en_GB.UTF-8") << QStringList{"en_GB", "en", "en_US"};
    }

    void preferredLanguages()
    {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(QStringList, expected);
        // Tests for null, not for empty, to keep an unset variable apart from an empty one. The
        // pointers stay valid because the arrays outlive env.
        auto value = [](const QByteArray& v) { return v.isNull() ? nullptr : v.constData(); };
        LocaleEnv env(value(language), value(lcAll), value(lcMessages), value(lang));
        QStringList got;
        for (const auto& l : ::preferredLanguages())
            got << QString::fromStdString(l);
        QCOMPARE(got, expected);
    }

    // Which catalog opens: the first preferred language that has one; German needs none.
    void openCatalogOrder_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QByteArray>("expected"); // text of 1001, or "" for no catalog

        QTest::newRow("exact") << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray("_Okay GB");
        // There is no en_US folder in the test, so the bare language "en" that follows it in the
        // preference list is opened.
        QTest::newRow("region falls back")
            << QByteArray() << QByteArray("en_US.UTF-8") << QByteArray("_Okay");
        QTest::newRow("missing first") << QByteArray("fr:en") << QByteArray("C") << QByteArray("_Okay");
        // The missing "fr" is passed over, but "de" ends the search: the built-in texts are
        // German, so the "en" behind it is not reached.
        QTest::newRow("German stops") << QByteArray("fr:de:en") << QByteArray("C") << QByteArray("");
        QTest::newRow("German LANG") << QByteArray() << QByteArray("de_CH.UTF-8") << QByteArray("");
        QTest::newRow("none wanted") << QByteArray() << QByteArray("C.UTF-8") << QByteArray("");
        QTest::newRow("none found") << QByteArray("fr:it") << QByteArray("C") << QByteArray("");
    }

    void openCatalogOrder()
    {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, lang);
        QFETCH(QByteArray, expected);
        LocaleEnv env(language.isNull() ? nullptr : language.constData(), nullptr, nullptr, lang.constData());
        CatalogFolder folder;
        QVERIFY(folder.add("en", "1001 _Okay\n"));
        QVERIFY(folder.add("en_GB", "1001 _Okay GB\n"));
        // Present so that the German rows prove something: a search that opened it would return
        // this text instead of no catalog.
        QVERIFY(folder.add("de", "1001 nie benutzt\n"));
        gb_Catalog = OpenCatalog("Bildfuchs.catalog");
        QCOMPARE(gb_Catalog ? QByteArray(gb_Catalog->find(1001)) : QByteArray(""), expected);
    }

    void catalogFolders()
    {
        CatalogFolder folder;
        std::vector<std::string> folders = ::catalogFolders();
        // The list's middle may vary with the environment, so just its ends are pinned: the
        // program folder is searched first, and a folder named bildfuchs comes last.
        QVERIFY(folders.size() >= 2);
        QCOMPARE(folders[0], platform::programDir());
        QVERIFY(QString::fromStdString(folders.back()).endsWith("/bildfuchs"));
    }

    // The catalog description lists every text with its id and built-in text.
    void descriptionAgreesWithTable()
    {
        QString error;
        std::vector<CdEntry> cd = readCd(BF_SOURCE_DIR "/catalogs/Bildfuchs.cd", error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(cd.size(), gb_TextCount);
        // Both lists are walked with one index, so the description must keep the table's order and
        // not just hold the same ids.
        for (size_t i = 0; i < gb_TextCount; ++i) {
            const TextEntry& e = *gb_Texts[i];
            QCOMPARE(QString::fromStdString(cd[i].name), QString(e.name));
            QCOMPARE(cd[i].id, e.id);
            // Both sides are converted with their full length, so a menu's label behind the NUL is
            // compared as well.
            QCOMPARE(QByteArray::fromStdString(cd[i].text), QByteArray::fromStdString(builtin(e)));
        }
    }

    // In every language no key opens two things of one window: the menu bar's titles and
    // the transfer button of the main window, the settings dialog's buttons, the buttons of
    // one requester. Menu keys (Ctrl+key) are not given twice either. A text shown before
    // ":" in a requester does not end in a colon itself.
    void mnemonicsOncePerWindow_data()
    {
        QTest::addColumn<QString>("catalog"); // empty: the built-in German
        QTest::newRow("built-in") << QString();
        QDirIterator it(QStringLiteral(BF_SOURCE_DIR "/catalogs"), {QStringLiteral("Bildfuchs.catalog")},
                        QDir::Files, QDirIterator::Subdirectories);
        int catalogs = 0;
        while (it.hasNext()) {
            // Catalogs are found by searching the folder, so a new language is tested without a
            // change here. The row is named by its path below catalogs, such as
            // "en/Bildfuchs.catalog".
            const QString path = it.next();
            QTest::newRow(qPrintable(QDir(QStringLiteral(BF_SOURCE_DIR "/catalogs")).relativeFilePath(path)))
                << path;
            ++catalogs;
        }
        QVERIFY(catalogs >= 1);
    }
    void mnemonicsOncePerWindow()
    {
        QFETCH(QString, catalog);
        Catalog loaded;
        if (!catalog.isEmpty())
            QVERIFY(loaded.loadFile(catalog.toUtf8().constData()));
        const Catalog* cat = catalog.isEmpty() ? nullptr : &loaded;
        // Takes the texts of one window, with true for a menu title that opens by its first
        // letter. Here each text must have a key. A failed check leaves just this lambda, but Qt
        // Test still records the failure.
        auto once = [&](const std::vector<std::pair<const TextEntry*, bool>>& window) {
            std::map<QString, std::string> seen;
            for (const auto& [e, first] : window) {
                const std::string text = textIn(cat, *e);
                const QString key = mnemonicOf(text, first);
                QVERIFY2(!key.isEmpty(), (std::string(e->name) + ": " + text).c_str());
                // emplace refuses a key that is already there, and seen[key] then names the text
                // that took it first.
                QVERIFY2(seen.emplace(key, text).second,
                         (seen[key] + " and " + text + " share " + key.toStdString()).c_str());
            }
        };
        once({{&STR_TX_Menu_Project, true},
              {&STR_TX_Menu_Edit, true},
              {&STR_TX_Menu_Setting, true},
              {&STR_TX_Gad_Copy, false}});
        once({{&STR_TX_Gad_Use, false}, {&STR_TX_Gad_Cancel, false}});
        for (size_t i = 0; i < gb_TextCount; ++i) {
            const TextEntry& e = *gb_Texts[i];
            if (!e.isButtons)
                continue;
            // A fresh map for each requester, since two requesters may use the same key. A button
            // without a mark is allowed here, unlike in the windows above.
            std::map<QString, std::string> seen;
            for (const QString& button : QString::fromStdString(textIn(cat, e)).split(QLatin1Char('|'))) {
                const QString key = mnemonicOf(button.toStdString(), false);
                QVERIFY2(key.isEmpty() || seen.emplace(key, button.toStdString()).second, e.name);
            }
        }
        std::map<char, std::string> keys;
        for (size_t i = 0; i < gb_TextCount; ++i) {
            const TextEntry& e = *gb_Texts[i];
            size_t length = 0;
            const char* found = cat ? cat->find(e.id, &length) : nullptr;
            // Chooses the key in effect: blank for a text that is no menu entry, the catalog's
            // first byte when it has a usable menu text, otherwise the built-in one. Blanks are
            // skipped below, as many entries may go without a shortcut.
            const char key = !e.isMenu ? ' ' : found && length > 2 ? found[0] : e.text[0];
            // Upper case makes "s" and "S" clash, as they are the same key with Ctrl.
            if (key != ' ')
                QVERIFY2(keys.emplace(char(std::toupper(static_cast<unsigned char>(key))), e.name).second,
                         e.name);
        }
        const std::string before = textIn(cat, STR_TX_ErrorCreatingThumbnail);
        QVERIFY2(!before.empty() && before.back() != ':', before.c_str());
    }

    // The English catalog is complete and keeps placeholders, shortcut marks, button
    // separators, menu keys and line breaks of the built-in texts.
    void englishCatalog()
    {
        Catalog en;
        std::string traced;
        {
            DebugOn debug;
            StdoutCapture out;
            QVERIFY(en.loadFile(BF_SOURCE_DIR "/catalogs/en/Bildfuchs.catalog"));
            traced = out.text();
        }
        QVERIFY2(traced.empty(), traced.c_str()); // every line is taken
        // Equal sizes together with the lookup of each id below mean that nothing is missing and
        // no foreign id is in the catalog.
        QCOMPARE(en.size(), gb_TextCount);
        for (size_t i = 0; i < gb_TextCount; ++i) {
            const TextEntry& e = *gb_Texts[i];
            size_t length = 0;
            const char* found = en.find(e.id, &length);
            QVERIFY2(found, e.name);
            // Built with the length, so a menu's label behind its NUL is part of the counts below.
            std::string text(found, length);
            std::string german = builtin(e);
            // Both arguments end at their first NUL, so for a menu entry this compares just the
            // key.
            QVERIFY2(::sameFormat(text.c_str(), e.text), e.name);
            QVERIFY2(translationProblem(e, found, length).empty(), e.name);
            QVERIFY2(countOf(text, '_') == countOf(german, '_'), e.name);
            QVERIFY2(countOf(text, '|') == countOf(german, '|'), e.name);
            QVERIFY2(countOf(text, '\n') == countOf(german, '\n'), e.name);
            QVERIFY2((text.back() == '\n') == (german.back() == '\n'), e.name);
            // Menu texts are exempt because their first character is the shortcut, where a blank
            // means none. The menu branch below compares that character itself.
            QVERIFY2((text.front() == ' ') == (german.front() == ' ') || e.isMenu, e.name);
            // "_Ok" may read the same in both languages. For any other text, equality means that
            // the German was left in.
            QVERIFY2(text != german || e.id == STR_TX_Ok.id, e.name); // really translated
            if (e.isMenu) {
                QVERIFY2(length > 2 && text[1] == '\0', e.name);
                QVERIFY2(text[0] == e.text[0], e.name);
                // The label must run to the end of the text: a second NUL would cut it short on
                // screen.
                QVERIFY2(std::strlen(found + 2) == length - 2, e.name);
            } else {
                // A plain text must not hold a NUL, because whatever follows it would not be
                // shown.
                QVERIFY2(std::strlen(found) == length, e.name);
            }
        }
    }
};

// Runs the tests with a core application and no display. The moc file is included below because
// the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFrameTexts)
#include "test_frame_texts.moc"
