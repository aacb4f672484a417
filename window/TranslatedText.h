// Menu items and menus whose texts follow the language in force. Each keeps
// its English source text and the translation context it belongs to (a
// QT_TRANSLATE_NOOP pair), so that a change of language can set every text
// again without knowing where the menu was built.
#pragma once

class QAction;
class QMenu;
class QObject;

// Sets the item's text (and its menu's title and screen-reader name, for a
// submenu's item) to the translation of `source`, and remembers both.
// `context` and `source` must outlive the item (string literals do).
void SetTranslatedText(QAction* action, const char* context, const char* source);
void SetTranslatedTitle(QMenu* menu, const char* context, const char* source);

// Sets again the text of every such item among `root`'s descendants.
void RetranslateActions(const QObject* root);
