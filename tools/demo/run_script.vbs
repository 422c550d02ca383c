' The desktop program driven by its own automation model, run hidden by tools/run:
'   korvane.exe /runq run_script.qvb
' It reads the App object's properties, writes a line to the Log page, opens a second script
' document, and ends the program with exit code 42 when every step gave what it should (another
' code names the step that did not). What it saw goes to @REPORT@.
Sub Main
    Dim files, report, doc, count
    Set files = CreateObject("Scripting.FileSystemObject")
    Set report = files.CreateTextFile("@REPORT@", True)
    report.WriteLine "App.Name:        " & App.Name
    report.WriteLine "App.Version:     " & App.Version
    report.WriteLine "App.FullName:    " & App.FullName
    report.WriteLine "App.Visible:     " & App.Visible
    If App.Name = "" Or App.Version = "" Then
        Finish report, 11
        Exit Sub
    End If

    App.History.Log.Prompt "run_script: written by the script run hidden"
    report.WriteLine "Log page:        a line written"

    count = App.Documents.Count
    Set doc = App.Documents.Open("@PEER@")
    report.WriteLine "Documents.Open:  " & doc.Name & " (documents: " & count & " -> " & App.Documents.Count & ")"
    If App.Documents.Count <> count + 1 Then
        Finish report, 13
        Exit Sub
    End If
    Finish report, 42
End Sub

' Quit only asks the program to end: the script goes on to its end, so the caller returns at once.
Sub Finish(report, code)
    report.WriteLine "Exit code:       " & code
    report.Close
    WScript.Quit code
End Sub
