#pragma once

// Qt's own texts (the folder browser, the context menus of text boxes, standard buttons)
// in Traditional Chinese like the program's own, whatever the user's locale: Qt's zh_TW
// catalogue from its translations folder (Debian: qt6-translations-l10n). Once per
// process; without the catalogue Qt's English texts stay.
void InstallQtTranslations();
