; The Windows installer of cfsi and extractGameFile, for one user and
; without administrator rights. Built by tools/build-windows.sh:
;
;   makensis -WX -DBUILD_DIR=build-windows -DPAYLOAD_DIR=DIR \
;            -DOUTFILE=cfsi-VERSION-setup.exe installer/cfsi.nsi
;
; BUILD_DIR holds installer/project.nsh (the version and publisher, written
; by CMake); PAYLOAD_DIR the files to install, as the .zip holds them.
;
; What it changes, and what its uninstaller takes back (nothing else):
;   the program folder, $LOCALAPPDATA\Programs\cfsi unless /D= says
;     otherwise: cfsi.exe, extractGameFile.exe, README.md, LICENSE and
;     uninstall.exe (the folder itself goes only when nothing else is left
;     in it);
;   HKCU\Software\Classes\cfsi.archive, the archive's type: its name, its
;     icon (cfsi.exe's own) and its Open verb, cfsi.exe view "%1";
;   HKCU\Software\Classes\.cfsi: the value cfsi.archive under
;     OpenWithProgids, and the default value cfsi.archive only when no
;     program had the extension (the uninstaller removes that one only
;     while it still names cfsi.archive);
;   the Start-menu shortcut "cfsi viewer";
;   the folder in the user's PATH, when that box is ticked (off unless
;     chosen);
;   HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\cfsi, which
;     lists it in the user's Apps.
;
; /S installs or uninstalls without a question; /ADDTOPATH ticks the PATH
; box (for /S above all); /D=FOLDER (last on the command line) chooses the
; program folder.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "${BUILD_DIR}\installer\project.nsh"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "Integration.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define PROGID "cfsi.archive"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cfsi"
!define SHORTCUT "$SMPROGRAMS\cfsi viewer.lnk"

Name "cfsi ${PROJECT_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\cfsi"
; An upgrade goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${PROJECT_VERSION}.0"
VIFileVersion "${PROJECT_VERSION}.0"
VIAddVersionKey "ProductName" "cfsi"
VIAddVersionKey "CompanyName" "${PROJECT_PUBLISHER}"
VIAddVersionKey "FileDescription" "cfsi ${PROJECT_VERSION} setup"
VIAddVersionKey "FileVersion" "${PROJECT_VERSION}"
VIAddVersionKey "ProductVersion" "${PROJECT_VERSION}"
VIAddVersionKey "LegalCopyright" "MIT License, ${PROJECT_PUBLISHER}"

; makensis works in the script's folder, where the icon is.
!define MUI_ICON "cfsi.ico"
!define MUI_UNICON "cfsi.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\cfsi.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the cfsi viewer"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!insertmacro MUI_PAGE_LICENSE "${PAYLOAD_DIR}\LICENSE"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---- The PATH, as the user's own value (HKCU\Environment), edited only
; when it can be read whole: NSIS's strings hold at most NSIS_MAX_STRLEN
; characters, and a value cut there would be written back cut.

; Sets $R0 to the position of $R2 in $R1 as one whole ";"-separated item,
; -1 when it is not there.
!macro FindPathItem un
Function ${un}FindPathItem
  Push $R3
  Push $R4
  Push $R5
  StrLen $R3 $R2
  StrCpy $R0 0
  ${Do}
    StrCpy $R4 $R1 $R3 $R0
    ${If} $R4 == $R2
      ; Whole only: a ";" or an end on both sides.
      IntOp $R5 $R0 + $R3
      StrCpy $R4 $R1 1 $R5
      ${If} $R4 == ";"
      ${OrIf} $R4 == ""
        ${If} $R0 == 0
          Goto found
        ${EndIf}
        IntOp $R5 $R0 - 1
        StrCpy $R4 $R1 1 $R5
        ${If} $R4 == ";"
          Goto found
        ${EndIf}
      ${EndIf}
    ${EndIf}
    StrCpy $R4 $R1 1 $R0
    ${If} $R4 == ""
      StrCpy $R0 -1
      Goto found
    ${EndIf}
    IntOp $R0 $R0 + 1
  ${Loop}
found:
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd
!macroend
!insertmacro FindPathItem ""
!insertmacro FindPathItem "un."

; Tells running programs (Explorer first) that the environment changed.
!macro AnnounceEnvironment
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
!macroend

Section "cfsi and extractGameFile" SectionPrograms
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${PAYLOAD_DIR}\cfsi.exe"
  File "${PAYLOAD_DIR}\extractGameFile.exe"
  File "${PAYLOAD_DIR}\README.md"
  File "${PAYLOAD_DIR}\LICENSE"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The archive's type, which Open With offers for .cfsi files.
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "cfsi archive"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\cfsi.exe",0'
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open" "" "Show in the cfsi viewer"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\cfsi.exe" view "%1"'
  WriteRegNone HKCU "${CLASSES}\.cfsi\OpenWithProgids" "${PROGID}"
  ; The extension's default only where no program has it: Windows lets the
  ; user, not a program, choose between owners.
  ReadRegStr $0 HKCU "${CLASSES}\.cfsi" ""
  ${If} $0 == ""
    ReadRegStr $0 HKCR ".cfsi" ""
  ${EndIf}
  ${If} $0 == ""
    WriteRegStr HKCU "${CLASSES}\.cfsi" "" "${PROGID}"
  ${EndIf}

  CreateShortcut "${SHORTCUT}" "$INSTDIR\cfsi.exe" "" "$INSTDIR\cfsi.exe" 0 \
    SW_SHOWNORMAL "" "Choose a cfsi archive and show it in your browser"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "cfsi"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PROJECT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PROJECT_PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "${PROJECT_SUMMARY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\cfsi.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ${NotifyShell_AssocChanged}
SectionEnd

Section /o "Add the program folder to PATH (for a console)" SectionPath
  ReadRegStr $R1 HKCU "Environment" "Path"
  StrLen $0 $R1
  StrLen $1 "$INSTDIR"
  IntOp $0 $0 + $1
  ${If} $0 >= ${NSIS_MAX_STRLEN}
    DetailPrint "PATH is too long to edit here; add $INSTDIR to it yourself"
    Return
  ${EndIf}
  StrCpy $R2 "$INSTDIR"
  Call FindPathItem
  ${If} $R0 == -1
    ${If} $R1 == ""
      StrCpy $R1 "$INSTDIR"
    ${Else}
      StrCpy $R1 "$R1;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKCU "Environment" "Path" "$R1"
    ; So that the uninstaller removes only what this installer added.
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "AddedToPath" 1
    !insertmacro AnnounceEnvironment
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ADDTOPATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionPath}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\cfsi.exe"
  Delete "$INSTDIR\extractGameFile.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what the user put there stays.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"

  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegValue HKCU "${CLASSES}\.cfsi\OpenWithProgids" "${PROGID}"
  DeleteRegKey /IfEmpty HKCU "${CLASSES}\.cfsi\OpenWithProgids"
  ; The default stays when another program has taken the extension since.
  ReadRegStr $0 HKCU "${CLASSES}\.cfsi" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.cfsi" ""
  ${EndIf}
  DeleteRegKey /IfEmpty HKCU "${CLASSES}\.cfsi"

  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $R1 HKCU "Environment" "Path"
    StrLen $0 $R1
    ${If} $0 >= ${NSIS_MAX_STRLEN}
      DetailPrint "PATH is too long to edit here; remove $INSTDIR from it yourself"
    ${Else}
      StrCpy $R2 "$INSTDIR"
      Call un.FindPathItem
      ${If} $R0 != -1
        ; The item and one ";" beside it go.
        StrLen $1 $R2
        StrCpy $2 $R1 $R0
        IntOp $3 $R0 + $1
        StrCpy $4 $R1 "" $3
        ${If} $2 != ""
          StrCpy $2 $2 -1
        ${ElseIf} $4 != ""
          StrCpy $4 $4 "" 1
        ${EndIf}
        StrCpy $R1 "$2$4"
        ${If} $R1 == ""
          DeleteRegValue HKCU "Environment" "Path"
        ${Else}
          WriteRegExpandStr HKCU "Environment" "Path" "$R1"
        ${EndIf}
        !insertmacro AnnounceEnvironment
      ${EndIf}
    ${EndIf}
  ${EndIf}

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${NotifyShell_AssocChanged}
SectionEnd
