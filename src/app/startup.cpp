/*
 * Takes the program from its command line to its exit code. runBildfuchs settles the program
 * folder first, since the settings folder and the catalog lookup both start from it, then lets
 * chooseStart decide whether a window opens at all. If so, it sets the debug globals, opens the
 * catalog, enters the settings folder and gives control to runWindow, which loops on the GUI and
 * then takes it down. Catalog and current directory are held by scope objects, so they are undone
 * in reverse order.
 */
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QFileInfo>
#include <QIcon>

#include "core/frame/args.h"
#include "core/frame/catalog.h"
#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "ui/window/lazyicons.h"
#include "ui/window/myGUI.h"
#include "platform/doserror.h"
#include "platform/paths.h"
#include "ui/prefs/myPrefs.h"
#include "ui/viewer/myViewer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitParseError = 10;
constexpr const char kPrefsName[] = "Bildfuchs.prefs";

void printUsage(std::FILE* out)
{
    std::fprintf(out,
                 "%s\n"
                 "Usage: Bildfuchs [DEBUG=<value>] [--help] [--version]\n"
                 "Fetches photographs from a camera volume into the download drawer.\n"
                 "  DEBUG=<value>  print trace lines to standard output (any non-empty value)\n"
                 "  ?              print the argument template\n"
                 "  --help         print this text\n"
                 "  --version      print the version\n",
                 gb_ArgTemplate);
}

// A missing path fails isDir, so configFolder can also use this to see whether creating the folder
// worked.
bool usableFolder(const std::string& dir)
{
    QFileInfo info(QString::fromStdString(dir));
    return info.isDir() && info.isWritable();
}

// base/bildfuchs, created when missing; empty when it cannot be had.
std::string configFolder(const std::string& base)
{
    // A relative base would resolve against whatever directory the program was started in, so it
    // counts as unset.
    if (base.empty() || base[0] != '/')
        return {};
    std::string dir = base + "/bildfuchs";
    std::error_code ec;
    // ec is not looked at: the check below decides, and it also turns down a folder that exists
    // but cannot be written.
    fs::create_directories(dir, ec);
    return usableFolder(dir) ? dir : std::string();
}

// Makes dir current; restores the previous directory when it goes out of scope.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir)
    {
        std::error_code ec;
        previous_ = fs::current_path(ec);
        // An empty previous_ tells the destructor that there is no directory to go back to.
        if (ec)
            previous_.clear();
        // An empty dir means staying put. A failed change is only traced, and the run goes on in
        // the old directory.
        if (!dir.empty())
            fs::current_path(dir, ec);
        if (ec)
            trace("Bildfuchs: cannot enter %s: %s\n", dir.c_str(), ec.message().c_str());
    }
    ~CurrentDir()
    {
        std::error_code ec;
        if (!previous_.empty())
            fs::current_path(previous_, ec);
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    fs::path previous_;
};

// Owns the program's catalog while it runs; gb_Catalog only points to it.
struct CatalogHandle {
    // language is declared before owned_, so it is already constructed when OpenCatalog writes
    // into it; swapping the two members would break that.
    CatalogHandle() : owned_(OpenCatalog("Bildfuchs.catalog", &language), &CloseCatalog)
    {
        // Null for German or when no catalog was found; GetCatalogStr then answers with the
        // built-in text.
        gb_Catalog = owned_.get();
    }
    // This body runs before owned_ is destroyed, so the global is cleared before the catalog is
    // deleted.
    ~CatalogHandle() { gb_Catalog = nullptr; }
    CatalogHandle(const CatalogHandle&) = delete;
    CatalogHandle& operator=(const CatalogHandle&) = delete;
    std::string language; // the one the texts are in

private:
    std::unique_ptr<Catalog, decltype(&CloseCatalog)> owned_;
};

// Keeps a program folder that is already set; otherwise takes the folder of the running executable
// from the /proc link. If the link cannot be read, the folder stays empty.
void ensureProgramDir()
{
    if (!platform::programDir().empty())
        return;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        platform::setProgramDir(exe.parent_path().string());
}

QIcon programIcon()
{
    const std::string path = findDataFile("Bildfuchs.png");
    return path.empty() ? QIcon() : pngIcon(QString::fromStdString(path));
}

// Without any display the toolkit would abort; the window simply cannot be opened.
bool displayMissing()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Only the beginning is compared, so a value with a suffix, such as "wayland-egl", still goes
    // on to the display check.
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
        std::strncmp(platform, "wayland", 7) != 0)
        return false; // offscreen, vnc and the like need no display
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(wayland && *wayland);
}

// argc is a reference because QApplication keeps one to it for its whole life and may lower it
// when it removes Qt's own options.
int runWindow(int& argc, char** argv, const std::string& language)
{
    if (displayMissing()) {
        std::fprintf(stderr, "Bildfuchs: %s\n", tx(STR_TX_Err_NoDisplay));
        return 0; // as for a main window that cannot start
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bildfuchs"));
    // QApplication takes ownership of the style, so it is not deleted here.
    QApplication::setStyle(new LazyIconStyle);
    QApplication::setWindowIcon(programIcon());
    // installTranslator does not take ownership, so the translator has to outlive the windows.
    // Declared after app, it is destroyed just before app.
    const std::unique_ptr<QTranslator> qtTexts = qtTranslation(language);
    if (qtTexts && QCoreApplication::installTranslator(qtTexts.get()))
        trace("Qt-Texte <%s>\n", qtTexts->filePath().toLocal8Bit().constData());
    // A negative result runs the GUI again. The type is spelled signed char because plain char is
    // unsigned on some platforms, where the loop condition could not hold.
    signed char result = -1;
    while (result < 0)
        result = gb_GUI.rungui();
    // The dialog's widgets must go while the application object still exists.
    gb_Prefs.DestroyAllWinObjects();
    gb_Viewer.CloseWin();
    return 0;
}

} // namespace

std::unique_ptr<QTranslator> qtTranslation(const std::string& language)
{
    auto translator = std::make_unique<QTranslator>();
    // "de_DE" tries qtbase_de_DE.qm, then qtbase_de.qm
    if (language.empty() || !translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

StartChoice chooseStart(const std::vector<std::string>& args, const char* progName, std::FILE* out)
{
    StartChoice choice;
    ParsedArgs parsed;
    if (!ReadArgs(args, parsed)) {
        platform::PrintFault(platform::IoErr(), progName);
        choice.exitCode = kExitParseError;
        return choice;
    }
    // Version is tested before help, so with both given only the version is printed.
    if (parsed.version) {
        std::fprintf(out, "%s\n%s\n", versionText(), makerText());
        return choice;
    }
    if (parsed.help) {
        printUsage(out);
        return choice;
    }
    choice.run = true;
    choice.hasDebug = parsed.hasDebug;
    choice.debugValue = parsed.debugValue;
    // DEBUG=1 gives debug 1; DEBUG= with nothing after it sets hasDebug but leaves debug at 0.
    choice.debug = parsed.hasDebug && !parsed.debugValue.empty() ? 1 : 0;
    return choice;
}

std::string chooseSettingsDir(const std::string& progDir, const char* xdgConfigHome, const char* home)
{
    std::error_code ec;
    if (!progDir.empty() && (usableFolder(progDir) || fs::exists(progDir + "/" + kPrefsName, ec)))
        return progDir;
    std::string dir = configFolder(xdgConfigHome ? xdgConfigHome : "");
    // Also reached when XDG_CONFIG_HOME is set but its folder cannot be created or written.
    if (dir.empty() && home && *home == '/')
        dir = configFolder(std::string(home) + "/.config");
    // The last resort may be an unwritable or even an empty progDir; CurrentDir takes the empty
    // one as staying put.
    return dir.empty() ? progDir : dir;
}

int runBildfuchs(int argc, char** argv)
{
    ensureProgramDir();
    char progName[50] = "Bildfuchs";
    if (argc > 0 && argv[0] && *argv[0])
        platform::copyBounded(progName, platform::FilePart(argv[0]), sizeof(progName));

    // argc may be 0; a fixed argv + 1 would then lie behind argv + argc and give the vector a
    // reversed range.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    StartChoice choice = chooseStart(args, progName, stdout);
    if (!choice.run)
        return choice.exitCode;
    // This points into choice.debugValue, so choice must stay alive and unchanged until the
    // pointer is cleared below.
    gb_Args[0] = choice.hasDebug ? choice.debugValue.c_str() : nullptr;
    gb_Debug = choice.debug;
    // Opened once the trace lines are on or off: it traces the lines it leaves out.
    CatalogHandle catalog;

    int exitCode = 0;
    {
        // The inner block leaves the settings folder as soon as runWindow returns, while the
        // catalog is still open.
        CurrentDir cwd(
            chooseSettingsDir(platform::programDir(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
        exitCode = runWindow(argc, argv, catalog.language);
    }
    gb_Args[0] = nullptr;
    return exitCode;
}
