// The floor for the start-up benchmark: a bare Qt Widgets program of Bildfuchs's shape (a main
// window with a menu, a tree view over a model and a gauge, the window icon and a tray icon),
// opened and at once minimized, as Bildfuchs starts when its settings are there. It prints
// "ready" where Bildfuchs prints its camera watch's trace line, then waits.
#include <cstdio>

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QIcon icon(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    QApplication::setWindowIcon(icon);

    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Projekt"))->addAction(QStringLiteral("Beenden"));
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* view = new QTreeView(central);
    auto* model = new QStandardItemModel(0, 7, view);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    layout->addWidget(view, 1);
    auto* gauge = new QProgressBar(central);
    gauge->setTextVisible(true);
    layout->addWidget(gauge);
    window.setCentralWidget(central);
    window.resize(515, 440);

    QSystemTrayIcon tray(icon);
    window.show();
    window.showMinimized();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
