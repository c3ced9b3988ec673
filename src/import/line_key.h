#pragma once
#include "staging.h"
#include "transmission/transmission_layout.h"
#include <QByteArray>
#include <QByteArrayView>

namespace zem {

// The key columns of a line: the consolidated kind uses all but nhimed
// and cbo.
struct KeyParts {
    QByteArrayView uid, cmp, nhimed, cbo, flh, seq;
};

KeyParts keyParts(QByteArrayView record);                // of a line record as read
KeyParts keyParts(const transmission::LineValues &line); // of a line already cut
BulletinKind kindOfRecord(QByteArrayView record);        // by its kind letter

// The key as the database compares it, column by column with trailing
// blanks ignored, the kind first.  Each column is stored with its length,
// so two keys are equal exactly when every column is.
void makeLineKey(QByteArray &key, BulletinKind kind, const KeyParts &p);

QByteArrayView trimmedRight(QByteArrayView v);

} // namespace zem
