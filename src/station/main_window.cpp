#include "station/main_window.h"

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Управление мойкой"));
    resize(1024, 700);
}
