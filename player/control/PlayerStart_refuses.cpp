/*
 * Refuses every start by raising EOleException before any option is built.
 */
#include "player/control/PlayerStart.h"

#include "platform/Errors.h"

#include <QString>

void checkThePlayerMayStart()
{
    throw EOleException(QStringLiteral("The video player could not be started"));
}
