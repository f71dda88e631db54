/* An x64 DLL that takes the place of Microsoft's WebView2Loader.dll in the installer test, so that the
 * installer's ship-the-loader path is exercised without the redistributable. Nothing ever loads it. */
__declspec(dllexport) int korvid_stand_in_loader(void);

int korvid_stand_in_loader(void) {
    return 0;
}
