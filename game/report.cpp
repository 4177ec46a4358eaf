/*
 * Formats numbers for the report, computes the score and prints the report onto the form. Scores
 * are kept as integer hundredths of a percent and formatted from those, so no floating point
 * enters the figures.
 */
#include "game/report.h"

#include "game/game.h"

namespace game {

QString formatNumber(std::int64_t value)
{
    return formatHundredths(value * 100);
}

QString formatHundredths(std::int64_t hundredths)
{
    const bool negative = hundredths < 0;
    // Negated as unsigned, so that the most negative int64 does not overflow.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(hundredths)
                                             : static_cast<std::uint64_t>(hundredths);
    const std::uint64_t whole = magnitude / 100;
    const std::uint64_t fraction = magnitude % 100;

    QString text = negative ? QStringLiteral("-") : QStringLiteral(" ");
    // The zero whole part is dropped when a fraction follows: 62 hundredths gives " .62".
    if (whole > 0 || fraction == 0)
        text += QString::number(whole);
    if (fraction > 0) {
        text += QLatin1Char('.');
        // One trailing zero is dropped: 50 gives ".5", while 5 gives ".05".
        text += fraction % 10 == 0 ? QString::number(fraction / 10)
                                   : QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
    }
    return text;
}

std::int64_t scoreHundredths(std::int64_t shots, std::int64_t mistakes)
{
    // Exact integer rounding: a double would only approximate the halfway cases.
    const std::int64_t numerator = (shots - mistakes) * 10000;
    std::int64_t quotient = numerator / shots;
    std::int64_t remainder = numerator % shots;
    // C++ division truncates toward zero; this turns it into floor division, with the remainder in
    // [0, shots), for when there are more mistakes than shots.
    if (remainder < 0) {
        quotient -= 1;
        remainder += shots;
    }
    const std::int64_t twice = remainder * 2;
    // Halves go to the even quotient. With 3 shots and 1 mistake, 20000 / 3 is 6666 remainder 2;
    // twice 2 is 4, above 3, so the result is 6667, shown as 66.67.
    if (twice > shots || (twice == shots && quotient % 2 != 0))
        quotient += 1;
    return quotient;
}

void ShowReport(Game &game)
{
    ui::Form &form = game.form;
    form.Image1(game.CurrentAnimal).visible = false;
    for (int i = 1; i <= ui::Form::CardCount; ++i)
        form.Label(i).visible = false;
    form.progressRow.visible = false;
    form.playButton.visible = true;

    ui::PrintSurface &out = form.printed;
    out.clear();
    out.textColor = randomBrightColor(game);
    out.print(QStringLiteral(" REPORT & STATS  "));
    out.printEmptyLine();
    out.textColor = randomBrightColor(game);
    out.print(QStringLiteral(" Total shots : ") + formatNumber(game.Shots));
    out.textColor = randomBrightColor(game);
    out.print(QStringLiteral(" Mistakes : ") + formatNumber(game.Mistakes));
    out.printEmptyLine();
    // With no shots there is no score, since scoreHundredths would divide by zero.
    if (game.Shots <= 0)
        return;
    out.textColor = randomBrightColor(game);
    out.print(QStringLiteral(" Score : ") + formatHundredths(scoreHundredths(game.Shots, game.Mistakes))
              + QLatin1Char('%'));
}

} // namespace game
