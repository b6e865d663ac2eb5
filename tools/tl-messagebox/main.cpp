// tl-messagebox TEXT CAPTION: shows TEXT in a modal box titled CAPTION with
// the warning icon and one OK button, and exits when the box is closed.
// Started by the release assertions of libkestrel, which sits beside it.

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tl-messagebox TEXT CAPTION\n");
    return 2;
  }
  // Take the texts before Qt sees the arguments, so that a text that looks
  // like a Qt option is shown rather than obeyed.
  const QString text = QString::fromLocal8Bit(argv[1]);
  const QString caption = QString::fromLocal8Bit(argv[2]);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  box.exec();
  return 1;  // the OK button's answer
}
