#pragma once
// The Qt side of the main window: the window itself, the picture list view and the
// filter that turns cursor keys into list navigation and switches the gadget help.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTreeView>

#include "core/piclist/entry.h"

class myGUI;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(myGUI& gui);
    // Called before the program changes the window's state itself.
    void noteOwnStateChange() { ownChange_.start(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr qint64 kEchoMs = 300;
    myGUI& gui_;
    QElapsedTimer ownChange_;
};

// The list gadget: shares its width among the columns by their weights, never narrower
// than their texts, and tells a click on a row apart from a click on a tick box.
class PicListView : public QTreeView {
    Q_OBJECT
public:
    PicListView(myGUI& gui, const int* weights, QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    void applyColumnWidths();
    // After a model reset: the rows laid out at once (so the scroll bars are right before
    // anything paints), then the column widths.
    void relayoutRows();
    QSize sizeHint() const override;
    int minimumColumnWidth(int column) const;
    // Thumbnails of edge pixels at the left of the names (0: none): the rows grow to them.
    void setThumbEdge(int edge);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void noteTickEdit() { ++tickEdits_; }
    void reportRelease(const QModelIndex& index, int kind);
    // What of a column's minimum width only the fonts, the style and the column titles
    // decide (its samples, the day words, the tick box; its title), measured once until one
    // of them changes: the widths are asked for on every resize and model reset.
    void measureFixedWidths() const;
    int longestTextWidth(int column, const QString& text) const;
    void forgetWidths();
    mutable bool fixedKnown_ = false;
    mutable int sampleWidth_[PIC_COLUMNS] = {};
    mutable int titleWidth_[PIC_COLUMNS] = {};
    // The longest text of each column as last measured, and its width.
    mutable QString measuredText_[PIC_COLUMNS];
    mutable int measuredWidth_[PIC_COLUMNS] = {};

    myGUI& gui_;
    const int* weights_;
    int thumbEdge_ = 0;
    unsigned tickEdits_ = 0;
    unsigned tickEditsAtPress_ = 0;
};

// Installed on the application while the window objects exist.
class MainInputFilter : public QObject {
    Q_OBJECT
public:
    MainInputFilter(myGUI& gui, QObject* parent = nullptr) : QObject(parent), gui_(gui) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    myGUI& gui_;
};
