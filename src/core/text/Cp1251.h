#pragma once
// Conversion between UTF-16 text and the single-byte code page Windows-1251,
// the code page of the Russian systems whose files and names the program meets.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

namespace shelvix {

// The Windows-1251 byte of one code unit; '?' when the code page lacks it.
char ToCp1251Char(QChar c);

// The character of one Windows-1251 byte.
QChar FromCp1251Char(char byte);

// The text in Windows-1251; every character the code page lacks becomes one '?'
// (a surrogate pair counts as one character).
QByteArray ToCp1251(QStringView text);

// Windows-1251 bytes as text; every byte maps to a character.
QString FromCp1251(QByteArrayView bytes);

}  // namespace shelvix
