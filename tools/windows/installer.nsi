; The Windows installer of Mind the Fuse! (NSIS 3 with its Modern UI; tools/windows/build makes it
; with makensis). Installs into Program Files, adds a Start-menu shortcut and an entry in the list
; of installed programs (with its size), and ends on a page that can start the game;
; "setup.exe /S" installs silently. The uninstaller removes what was installed and leaves the
; player's high scores (%APPDATA%\mindthefuse) alone. While the game runs it asks for it to be
; closed first; silent ("uninstall.exe /S _?=DIR", which waits) it then fails with status 2 and
; leaves the installation whole.
; makensis -DVERSION=1.0.0 -DSTAGE=folder-with-the-files -DOUTFILE=setup.exe installer.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define APPNAME "Mind the Fuse!"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MindTheFuse"

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "${APPNAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Mind the Fuse"
RequestExecutionLevel admin

!define MUI_ICON "${STAGE}\mindthefuse.ico"
!define MUI_UNICON "${STAGE}\mindthefuse.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\mindthefuse.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APPNAME}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APPNAME} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT licence"

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\mindthefuse.exe"
  File "${STAGE}\mindthefuse-replay.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\mindthefuse.exe" "" "$INSTDIR\mindthefuse.exe" 0
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "Mind the Fuse! developers"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\mindthefuse.exe"
  WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
  ; The size Settings > Apps shows, in KB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTKEY}" "EstimatedSize" "$0"
SectionEnd

; A running game keeps its program open (for writing it cannot be opened): the uninstaller asks
; for it to be closed, and silent, or when the player cancels, ends with status 2, all in place.
Function un.onInit
  IfFileExists "$INSTDIR\mindthefuse.exe" 0 free
retry:
  ClearErrors
  FileOpen $0 "$INSTDIR\mindthefuse.exe" a
  IfErrors 0 closed
  IfSilent stop
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APPNAME} is running. Close it, then choose Retry." IDRETRY retry
stop:
  SetErrorLevel 2
  Quit
closed:
  FileClose $0
free:
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  Delete "$INSTDIR\mindthefuse.exe"
  Delete "$INSTDIR\mindthefuse-replay.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\licences\*.txt"
  RMDir "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTKEY}"
  ; The high scores in %APPDATA%\mindthefuse are the player's: they stay.
SectionEnd
