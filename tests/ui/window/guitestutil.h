#pragma once
// Helpers for the tests that drive the real main window and its loop.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/prefs/myPrefs.h"

namespace guitest {

// A fresh temporary folder as the current directory, for the settings file.
class TempCwd {
public:
    TempCwd() : old_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~TempCwd() { QDir::setCurrent(old_); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString old_;
};

// The settings record back to its defaults, then the given values.
inline PrefsData& resetPrefs()
{
    myPrefs fresh;
    *gb_Prefs.GetData() = *fresh.GetData();
    return *gb_Prefs.GetData();
}

inline void setText(char* field, size_t size, const std::string& text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

// Reads the settings file of the current directory; false when there is none.
inline bool readPrefsFile(PrefsData& out)
{
    std::FILE* f = std::fopen(PREFS_FILE_NAME, "rb");
    if (!f)
        return false;
    unsigned char buf[PREFS_FILE_SIZE];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    if (n != sizeof buf)
        return false;
    prefsFromBytes(buf, out);
    return true;
}

// Standard output into a file while it lives.
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        path_ = QDir::temp().filePath(QStringLiteral("bf_stdout_%1.txt").arg(getpid())).toStdString();
        const int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutCapture() { stop(); }
    std::string stop()
    {
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
            std::FILE* f = std::fopen(path_.c_str(), "rb");
            if (f) {
                char buf[4096];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                    text_.append(buf, n);
                std::fclose(f);
            }
            std::remove(path_.c_str());
        }
        return text_;
    }

private:
    int saved_ = -1;
    std::string path_;
    std::string text_;
};

// Runs steps from a timer while myGUI::rungui runs: each step waits until its condition
// holds, then acts. Failures are collected and checked after the loop has ended; a step
// that waits too long ends the program so that the test does not hang.
class Script {
public:
    using Cond = std::function<bool()>;
    using Act = std::function<void()>;

    void step(const char* name, Cond until, Act then)
    {
        steps_.push_back({name, std::move(until), std::move(then)});
    }
    void check(bool ok, const std::string& what)
    {
        if (!ok)
            failures.push_back(steps_.empty() || index_ >= steps_.size() ? what
                                                                         : steps_[index_].name + ": " + what);
    }
    void start()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(20);
        clock_.start();
    }
    bool finished() const { return index_ >= steps_.size(); }
    std::vector<std::string> failures;

private:
    struct Step {
        std::string name;
        Cond until;
        Act then;
    };
    void tick()
    {
        if (aborted_) {
            // keep knocking until the loop has ended
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            std::raise(SIGINT);
            return;
        }
        if (finished() || busy_)
            return;
        busy_ = true;
        Step& s = steps_[index_];
        if (s.until()) {
            s.then();
            ++index_;
            clock_.restart();
        } else if (clock_.elapsed() > 15000) {
            failures.push_back(s.name + ": timed out");
            aborted_ = true;
        }
        busy_ = false;
        if (finished())
            timer_.stop();
    }
    std::vector<Step> steps_;
    size_t index_ = 0;
    bool busy_ = false;
    bool aborted_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
};

inline QAction* findAction(QWidget* window, const QString& text)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main)
        return nullptr;
    for (QAction* title : main->menuBar()->actions()) {
        if (!title->menu())
            continue;
        for (QAction* a : title->menu()->actions())
            if (a->text() == text)
                return a;
    }
    return nullptr;
}

// An entry of the tray icon's menu by its text.
inline QAction* trayAction(const QString& text)
{
    QMenu* menu = gb_GUI.trayMenu();
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

} // namespace guitest
