// A bare Qt Widgets window of a given size with a line of text, the yardstick of the start-up
// benchmark: what any Qt program pays to show a window; with --empty, the floor: a window with
// nothing in it.
// Usage: bench_bare_window WIDTH HEIGHT [--empty]
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QWidget window;
    if (args.value(3) != QLatin1String("--empty")) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("OrvaneIP"), &window));
    }
    window.resize(args.value(1, QStringLiteral("400")).toInt(),
                  args.value(2, QStringLiteral("500")).toInt());
    window.show();
    return QApplication::exec();
}
