; Per-user installer for the Korvid desktop client, built by the korvid_installer target
; (packaging/CMakeLists.txt), which passes the version and the input paths as defines:
;   KORVID_VERSION          "3.2.0"
;   KORVID_EXE              the built korvid.exe
;   KORVID_ICON             icons/icon.ico
;   KORVID_OUTFILE          where to write the installer
;   KORVID_WEBVIEW2_LOADER  optional: Microsoft's x64 WebView2Loader.dll, shipped beside korvid.exe
;
; Installs without elevation into the user's own Programs folder. The uninstaller removes only the
; files this installer put there: the client's profile (%LOCALAPPDATA%\app.korvid.desktop, the user's
; login and site data) is the user's, and survives an uninstall and a reinstall.

!ifndef KORVID_VERSION | KORVID_EXE | KORVID_ICON | KORVID_OUTFILE
  !error "build with the korvid_installer target, which defines KORVID_VERSION, KORVID_EXE, KORVID_ICON and KORVID_OUTFILE"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT_NAME "Korvid"
!define COMPANY_NAME "korvid"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\app.korvid.desktop"

Name "${PRODUCT_NAME}"
OutFile "${KORVID_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Korvid"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

; The same version information as korvid.exe, in the same language-neutral string table. Like the
; executable's, it carries no copyright entry, which makensis would otherwise warn about.
!pragma warning disable 9100
VIProductVersion "${KORVID_VERSION}.0"
VIFileVersion "${KORVID_VERSION}.0"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY_NAME}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "FileVersion" "${KORVID_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${KORVID_VERSION}"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${KORVID_ICON}"
!define MUI_UNICON "${KORVID_ICON}"
!define MUI_ABORTWARNING

!ifdef KORVID_WEBVIEW2_LOADER
  !define MUI_WELCOMEPAGE_TEXT "This will install ${PRODUCT_NAME} ${KORVID_VERSION} for your user account.$\r$\n$\r$\n${PRODUCT_NAME} shows its pages with the Microsoft Edge WebView2 Runtime, which comes with current versions of Windows.$\r$\n$\r$\nClick Next to continue."
  !define MUI_FINISHPAGE_RUN "$INSTDIR\korvid.exe"
!else
  !define LOADER_MISSING "This installer was built without WebView2Loader.dll. ${PRODUCT_NAME} cannot start until WebView2Loader.dll (64-bit) is placed in the installation folder, beside korvid.exe."
  !define MUI_WELCOMEPAGE_TEXT "This will install ${PRODUCT_NAME} ${KORVID_VERSION} for your user account.$\r$\n$\r$\n${LOADER_MISSING}$\r$\n$\r$\nClick Next to continue."
  !define MUI_FINISHPAGE_TEXT "${PRODUCT_NAME} has been installed in $INSTDIR.$\r$\n$\r$\n${LOADER_MISSING}"
!endif

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Korvid" section_main
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=korvid.exe" "${KORVID_EXE}"
!ifdef KORVID_WEBVIEW2_LOADER
  File "/oname=WebView2Loader.dll" "${KORVID_WEBVIEW2_LOADER}"
!else
  DetailPrint "${LOADER_MISSING}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\korvid.exe" "" "$INSTDIR\korvid.exe" 0

  ; Listed under the user's installed programs, so that it can be removed from the Settings app.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${KORVID_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvid.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ; A running client keeps korvid.exe open; stop before anything is removed rather than leave half.
  ClearErrors
  Delete "$INSTDIR\korvid.exe"
  IfErrors 0 +4
    MessageBox MB_ICONSTOP "${PRODUCT_NAME} is still running. Close it and run the uninstaller again." /SD IDOK
    SetErrorLevel 2
    Abort
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  ; Only the files above, then the folder if that left it empty: whatever else is in it (the user may
  ; have chosen a folder of their own) stays, and the profile folder is never touched.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
