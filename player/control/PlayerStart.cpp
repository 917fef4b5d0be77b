/*
 * Lets every start through: the check returns without raising anything.
 */
#include "player/control/PlayerStart.h"

void checkThePlayerMayStart()
{
}
