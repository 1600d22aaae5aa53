// Writes the application icon as PNG files for installing:
//     quillmoss_icon DIR SIZE...   ->   DIR/quillmoss-SIZE.png
#include <QString>

#include <cstdio>

#include "shell/qt/zuicon.h"

// Exits with 2 on too few arguments and with 1 at the first size that fails; files written before
// that stay.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quillmoss_icon DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        const QString path = QString::fromLocal8Bit(argv[1]) + "/quillmoss-" + QString::number(size) + ".png";
        // Text that is not a number converts to 0, so the range test rejects it before an icon is
        // drawn.
        if (size < 16 || size > 1024 || !quillmossIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "quillmoss_icon: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
