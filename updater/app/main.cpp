#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel placeholder(QStringLiteral("QUARN VESK Updater: the window is not built yet."));
    placeholder.resize(720, 580);
    placeholder.setAlignment(Qt::AlignCenter);
    placeholder.show();
    return QApplication::exec();
}
