#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

// A cover library for the panels' library steps, made by the test.
namespace TestLibrary {

// Makes a library of @p covers plain covers in one package below @p dir and returns its folder,
// for IconGroupWidget::setPackageDirectory; empty when it cannot be written.
inline QString plainLibrary(const QTemporaryDir &dir, int covers)
{
    const QDir library(dir.filePath(QStringLiteral("library")));
    if (!library.mkpath(QStringLiteral("covers")))
        return {};
    QImage cover(64, 36, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    for (int i = 0; i < covers; ++i) {
        if (!cover.save(library.filePath(QStringLiteral("covers/%1.png").arg(i))))
            return {};
    }
    return library.path();
}

} // namespace TestLibrary
