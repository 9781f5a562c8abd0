; The Windows installer: the unpacked zip's folder installed in Program Files, with a Start menu
; shortcut and an uninstaller. scripts/package.sh runs it:
;   makensis -DVERSION=x.y.z -DSOURCE=folder -DOUTPUT=file -DPLUGIN_DELETES=file quarnybootcd.nsi
; PLUGIN_DELETES holds one Delete line per plugin file it ships.
Unicode true
RequestExecutionLevel admin
Name "QuarnyBootCD ${VERSION}"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES\QuarnyBootCD"
InstallDirRegKey HKLM "Software\QuarnyBootCD" "InstallDir"
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuarnyBootCD"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "QuarnyBootCD"
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\QuarnyBootCD.lnk" "$INSTDIR\QuarnyBootCD.exe"
  WriteRegStr HKLM "Software\QuarnyBootCD" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "QuarnyBootCD"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The QuarnyBootCD developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
SectionEnd

; Only what the installer put there goes: plugin files the user added stay with their folder.
Section "Uninstall"
  Delete "$SMPROGRAMS\QuarnyBootCD.lnk"
  Delete "$INSTDIR\QuarnyBootCD.exe"
  Delete "$INSTDIR\Applications.exe"
  Delete "$INSTDIR\amd64\Applications.exe"
  RMDir "$INSTDIR\amd64"
  !include "${PLUGIN_DELETES}"
  RMDir "$INSTDIR\plugins"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\QuarnyBootCD"
SectionEnd
