#pragma once
// Qt's own texts (the standard buttons "はい", "いいえ", "OK" of message boxes)
// in Japanese, like the rest of the programs' texts.

// Loads Qt's Japanese translation into the running application; without the
// translation installed, Qt's own texts stay in English.
void installJapaneseQtTexts();
