#pragma once
#include <QString>

namespace zem {

// Small stateless text routines shared by every screen and batch run.
// Texts hold single-byte (Latin-1) characters; positions count from 1.

// n blanks; empty when n is 0 or negative.
QString Espacos(int n);

// s written k+1 times (once when k is 0 or negative).
QString Repete_Texto(const QString &s, int k);

// s padded on the right with c up to width n, or its first n characters.
QString Completa_Direita(const QString &s, int n, QChar c);

// s padded on the left with c up to width n, or its first n characters
// (a long text is cut on the right, never on the left).
QString Completa_Esquerda(const QString &s, int n, QChar c);

// v in decimal with at least n digits, zero-filled; a minus sign stays ahead
// of the digits (-7, 3 gives "-007").
QString Zeros_Esquerda(qint64 v, int n);

// Free text cleaned for storage and export: the accented letters of the
// language lose their accents, quotes and anything from code 126 upwards or
// below code 21 become blanks.  The result has the length of the input; a
// character outside Latin-1 becomes a blank.
QString Retira_Acentos(const QString &s);

// Money text of the table kit ("1.234,56"): separators removed, read as a
// number of cents.  Text that is not a number gives 0.
double Texto_Para_Valor(const QString &s);

// True when s is not empty, holds only the digits 0-9 and is not zero.
bool Somente_Digitos(const QString &s);

// The competence (AAAAMM) n months after c; before c when n is negative.
QString Soma_Meses_CMP(const QString &c, int n);

// "JAN".."DEZ" for the month of a competence; "???" when the month is not
// 1-12.
QString monthAbbreviation(const QString &competence);

} // namespace zem
