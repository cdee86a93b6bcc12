// The higher layer of the fixture: it calls the lower one, as a layer may.
int lowAnswer();
int highAnswer() { return lowAnswer() + 1; }
