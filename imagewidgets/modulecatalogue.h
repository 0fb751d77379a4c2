#pragma once

#include <QString>

/**
 * The texts of the identifiers the module looks up beyond those its host is told to translate
 * (the zoom controls' names, the take button's captions, the camera search, the blur warning).
 * A host's catalogue, written for the host's own identifiers, has no text for them, so the
 * module carries their words itself, in the languages it ships.
 */
class ModuleCatalogue
{
public:
    /**
     * The text of @p id: the host's installed catalogue's, where it has one (it may word our
     * identifiers too, and then its words win); otherwise the module's own words in the
     * language of the application's default QLocale, English where the module has none;
     * @p id itself for an identifier the module does not know either. Read anew at each call,
     * so a text read after a language change is in the new language.
     */
    static QString text(const char *id);
};
