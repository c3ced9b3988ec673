#pragma once
#include <QString>

namespace zem {

// Numbers as users in Brazil read them: dots between thousands, a comma
// before the decimals.

// A count: 1234567 gives "1.234.567".
QString brazilianCount(qint64 n);

// An amount of money rounded to the cent: 2786.48 gives "2.786,48", 5
// gives "5,00", -1234.5 gives "-1.234,50".  Empty for a value that is not
// a finite number.
QString brazilianMoney(double value);

} // namespace zem
