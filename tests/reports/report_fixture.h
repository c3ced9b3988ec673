#pragma once
// Production lines of both bulletin kinds for the report tests, and the
// pages of a text report as a test reads them.
#include "core/session.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zem::test {

// Consolidated lines: establishment 1234560 with competences 202404 (one
// sound line) and 202405 (a sound line, one with two faults, one never
// judged, one with only an age fault, one with only an ICD fault), and
// establishment 2222222 with one sound line.  Procedure 030101007 is
// worth 12.5.
void insertConsolidatedLines(Session &s);

// Individualised lines: establishment 1234560, competence 202405, one
// professional with two CBOs over three sheets (one line with four faults,
// one with only an occupation fault), a second professional, and
// establishment 2222222 in competence 202404.
void insertIndividualisedLines(Session &s);

// The unit value of a procedure (nine digits) in S_PA.
void setUnitValue(Session &s, const QString &pa9, double value);

// A text report's bytes split into pages of 60 lines (CR LF ends).
QList<QStringList> textPages(const QByteArray &bytes);

QByteArray readFile(const QString &path);

} // namespace zem::test
