#include "form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    QApplication::setOrganizationName(QStringLiteral("Halvora"));

    window::Form1 form;
    if (!form.load())
        return 0;
    form.show();
    return QApplication::exec();
}
