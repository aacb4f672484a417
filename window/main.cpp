#include "MainFormUnit.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TMainForm form;
    form.show();
    return application.exec();
}
