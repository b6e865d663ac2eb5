// tl-messagebox TEXT CAPTION: shows TEXT in a modal box titled CAPTION with
// the warning icon and one OK button, and exits when the box is closed.
// Started by the release assertions of libkestrel, which finds it in its helper folder.
//
// With TL_MESSAGEBOX_DESCRIBE=1 in the environment the box, once shown,
// prints its caption, icon and text to standard output (one field a line)
// and closes itself, so that tests can see what a user would see.

#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QTimer>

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
  if (qgetenv("TL_MESSAGEBOX_DESCRIBE") == "1") {
    QTimer::singleShot(0, &box, [&box] {
      const QByteArray title = box.windowTitle().toLocal8Bit();
      const QByteArray body = box.text().toLocal8Bit();
      std::printf("caption: %s\nicon: %s\nvisible: %s\ntext: %s\n", title.constData(),
                  box.icon() == QMessageBox::Warning ? "warning" : "other",
                  box.isVisible() ? "yes" : "no", body.constData());
      std::fflush(stdout);
      box.accept();
    });
  }
  box.exec();
  return 1;  // the OK button's answer
}
