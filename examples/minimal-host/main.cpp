// The smallest host of the avatar maker: it puts the panel into a dialog of its own, closes the
// dialog when the panel reports OK or Cancel, and takes the finished picture after OK.
//   minimal-host [<file to save the avatar in, as PNG>]
#include <makeavatarwidget.h>
#include <zibutils.h>

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTextStream>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The module's texts in the user's language (English where it has none).
    ZibUtils::installTranslations();

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Make your avatar"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *maker = new MakeAvatarWidget(nullptr, SquareAvatar);
    layout->addWidget(maker);
    // The panel only reports; closing the dialog is the host's job.
    QObject::connect(maker, &MakeAvatarWidget::clickBtnOk, &dialog, &QDialog::accept);
    QObject::connect(maker, &MakeAvatarWidget::clickBtnCancel, &dialog, &QDialog::reject);

    QTextStream out(stdout);
    if (dialog.exec() != QDialog::Accepted) {
        out << "cancelled\n";
        return 1;
    }
    const QPixmap avatar = maker->getPixmap();
    if (avatar.isNull()) {
        out << "no picture\n";
        return 1;
    }
    out << "avatar " << avatar.width() << " x " << avatar.height() << '\n';
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && !avatar.save(arguments.at(1), "PNG")) {
        out << "cannot save " << arguments.at(1) << '\n';
        return 1;
    }
    return 0;
}
