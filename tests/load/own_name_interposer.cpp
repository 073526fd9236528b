// Preloaded ahead of the library, this defines one of the library's own
// exported names. The library must keep calling its own definition: with
// the stm401 node present this one would send every request to /dev/kovish.
int getSensorhubVersion();

int getSensorhubVersion() {
    return 2;
}
