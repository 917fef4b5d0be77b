#pragma once

// The maker's web address: shown by the splash, the About text and the
// builder's link. A reserved example domain until the maker has one.
inline constexpr char MakerWebAddress[] = "www.example.com";
