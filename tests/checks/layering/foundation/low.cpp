// The lower layer of the fixture: one function of its own and, with TZ_FIXTURE_UPWARD, a call
// into the higher layer that no include line shows.
int lowAnswer() { return 41; }

#ifdef TZ_FIXTURE_UPWARD
int highAnswer();
int lowAsksHigh() { return highAnswer(); }
#endif
