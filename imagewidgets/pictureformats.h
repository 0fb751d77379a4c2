#pragma once

#include <QString>

/**
 * The file types both panels offer in their open-picture dialogs: the host's catalogue writes
 * them, and they are offered as written.
 */
class PictureFormats
{
public:
    /**
     * The QFileDialog filter: the catalogue's text for "ID_OpenImage_FilterJpgGifPng", every
     * entry and pattern kept as written ("All files (*)" too), with the upper-case spelling of
     * each pattern that has one added beside it ("*.jpg *.JPG") unless the entry already lists
     * it.
     */
    static QString dialogFilter();
    /** The same for a catalogue text @p text. */
    static QString dialogFilter(const QString &text);
};
