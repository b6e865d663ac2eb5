// SPDX-License-Identifier: MIT
// tl-messagebox TEXT CAPTION: shows TEXT in a modal box titled CAPTION with
// the warning icon and one OK button, and exits when the box is closed.
// Started by the release assertions of libkestrel, which finds it in its helper folder.
//
// Exit status 1 once the box was shown and closed; 3 when no one could see it
// (Qt's offscreen or minimal platform), without waiting; 2 for bad usage. A
// display that cannot be opened ends the program in Qt, before any box.
//
// With TL_MESSAGEBOX_DESCRIBE=1 in the environment the box, once shown (on
// any platform, offscreen included), prints its caption, icon and text to
// standard output (one field a line) and closes itself, so that tests can
// see what a user would see.

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QLatin1String>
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
  const bool describe = qgetenv("TL_MESSAGEBOX_DESCRIBE") == "1";
  const QString platform = QGuiApplication::platformName();
  if (!describe &&
      (platform == QLatin1String("offscreen") || platform.startsWith(QLatin1String("minimal")))) {
    std::fprintf(stderr, "tl-messagebox: no one can see a box on the %s platform\n",
                 platform.toLocal8Bit().constData());
    return 3;
  }

  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  if (describe) {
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
