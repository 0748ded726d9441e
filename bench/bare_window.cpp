// The floor for start-up: a frameless 508x324 window with the same skin picture and one label in
// the program's font.
#include <QApplication>
#include <QLabel>
#include <QPixmap>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(508, 324);
    window.move(225, 226);
    QLabel skin(&window);
    skin.setPixmap(QPixmap(QStringLiteral(TAVIK_SKIN_PNG)));
    skin.setGeometry(0, 0, 508, 324);
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("MS Sans Serif"),
                      QStringLiteral("Sans Serif")});
    font.setPixelSize(11);
    window.setFont(font);
    QLabel text(QStringLiteral("Status: OK"), &window);
    text.move(24, 295);
    window.show();
    return QApplication::exec();
}
