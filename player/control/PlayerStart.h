#pragma once

// Raises when the player component may not start. The program's own build
// always may (PlayerStart.cpp); a build for the tests refuses
// (PlayerStart_refuses.cpp), so that the start-up failure path can be shown
// on the real program.
void checkThePlayerMayStart();
