#pragma once

#include <QString>

/**
 * The picture formats both panels offer in their open-picture dialogs. The host's catalogue
 * writes the filter; this process offers from it only the formats that the module knows as
 * pictures and that an image plugin present here reads, so that no dialog offers a file the
 * loader would then refuse.
 */
class PictureFormats
{
public:
    /**
     * The QFileDialog filter: the catalogue's text for "ID_OpenImage_FilterJpgGifPng" as it
     * stands, except that from each "Caption (*.a *.b)" entry the patterns of formats this
     * process cannot read are left out, and each kept pattern is offered in both spellings
     * ("*.jpg *.JPG"). A text without a pattern list stays as the catalogue wrote it.
     */
    static QString dialogFilter();
    /** The same for a catalogue text @p text. */
    static QString dialogFilter(const QString &text);
};
