// The yardstick for the start-up figures: a bare Qt 6 window of the tool's
// size with one label, started and measured the same way as the tool.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    window.resize(800, 600);
    QLabel label(QStringLiteral("bare"), &window);
    window.show();
    return app.exec();
}
