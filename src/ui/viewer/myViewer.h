#pragma once
// myViewer: the preview window beside the main window.
#include <memory>

#include <QPointer>

class QImage;
class QImageReader;
class QString;
class QWidget;
struct TextEntry;

class myViewer {
public:
    ~myViewer();

    void setWinData(short left, short top);
    void Show(const char* path);
    bool ShowWin();
    void CloseWin();
    void HandleWinMsg();
    unsigned long getSig() const { return sigBit; }
    bool Load(const char* path);
    void Unload();
    void Display();

    // For tests and the event loop.
    QWidget* getWin() const;
    unsigned short boxWidth() const { return width; }
    unsigned short boxHeight() const { return height; }
    const char* getTitle() const { return title; }
    bool holdsPicture() const { return dtObject != nullptr || bitMap != nullptr; }
    void postClose(); // the window's close button or Esc
    // Why the last Load failed (the text its requester shows), null when it did not.
    const TextEntry* problem() const { return problem_; }
    void setProblem(const TextEntry& what) { problem_ = &what; }

private:
    QPointer<QWidget> win;    // the open preview, null while closed (or when it went)
    unsigned long sigBit = 0; // non-zero while the window is open
    short winLeft = 0;
    short winTop = 0;
    unsigned short width = 0;
    unsigned short height = 0;
    std::unique_ptr<QImageReader> dtObject;
    std::unique_ptr<QImage> bitMap;
    char title[50] = {};
    bool closePending_ = false;
    const TextEntry* problem_ = nullptr;

    void setTitle(const char* fmt, const char* name);
    void resizeBox();
    bool loadSteps(const char* path);
    bool loadEmbedded(const QString& qtPath);
};

extern myViewer gb_Viewer;
