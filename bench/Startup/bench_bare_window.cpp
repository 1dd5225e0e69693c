// A bare Qt Widgets window of a given size with a line of text, the yardstick of the start-up
// benchmark: what any Qt program pays to show a window.
// Usage: bench_bare_window WIDTH HEIGHT
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("OrvaneIP"), &window));
    window.resize(args.value(1, QStringLiteral("400")).toInt(),
                  args.value(2, QStringLiteral("500")).toInt());
    window.show();
    return QApplication::exec();
}
